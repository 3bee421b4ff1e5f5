#pragma once
// The soft round brush's coverage rule, in single precision: 255 within `inner` of the
// centre, 0 from `radius` on, and a smoothstep falling from 255 to 0 across the band
// between. Shared by every caller so that all of them produce the very same bytes.
#include <cstdint>

namespace skivo {

struct SoftDisc {
    float centreX = 0;
    float radius = 0;
    float inner = 0; // radius - edge width
    float edge = 1;  // edge width, at least 1
};

// Coverage of `count` consecutive pixels of one row, starting at column `firstCol`, whose
// centres lie `dy` (centre row offset, already in single precision) from the disc's centre.
void softDiscRow(const SoftDisc& disc, float dy, int64_t firstCol, int count, uint8_t* out);

} // namespace skivo
