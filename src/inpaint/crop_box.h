#pragma once
// The painted box of a mask and the crop around it that the network sees, in picture pixels.
#include <cstdint>

namespace skivo::Inpainter {

// The painted area: smallest and largest column and row holding a non-zero coverage byte.
struct Box {
    int64_t minX = 0;
    int64_t minY = 0;
    int64_t maxX = 0;
    int64_t maxY = 0;
};

// The part of the photo the network sees, before it is brought to 512 x 512.
struct Crop {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
};

} // namespace skivo::Inpainter
