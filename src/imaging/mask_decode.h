#pragma once
// Reading a mask from an image file: the coverage each pixel asks for, decoded the way a
// photo is (page 0, upright, longest side capped) so a mask drawn over a photo matches it.
#include "base/expected.h"
#include "imaging/image_source.h"

#include <cstdint>
#include <vector>

namespace skivo {

// A decoded mask at its decoded size.
struct Coverage {
    int64_t width = 0;
    int64_t height = 0;
    std::vector<uint8_t> bytes; // width * height, row-major
};

// One coverage byte per pixel (0 = keep, 255 = erase fully): the alpha channel when the
// mask has one that is not wholly opaque, otherwise its grey level (for a colour mask, its
// luminance). Errors are those of decodeImage.
Expected<Coverage> decodeCoverage(const ImageSource& source, int maxSide = kMaxDecodedSide);

} // namespace skivo
