#pragma once
// Reading a mask from an image file: the coverage each pixel asks for, decoded the way a
// photo is (page 0, upright, longest side capped) so a mask drawn over a photo matches it.
#include "expected.h"
#include "image_source.h"

#include <cstdint>
#include <vector>

namespace skivo {

// One coverage byte per pixel (0 = keep, 255 = erase fully): the alpha channel when the
// mask has one that is not wholly opaque, otherwise its grey level (for a colour mask, its
// luminance). width and height receive the decoded size. Errors are those of decodeImage.
Expected<std::vector<uint8_t>> decodeCoverage(const ImageSource& source, int64_t& width,
                                              int64_t& height, int maxSide = kMaxDecodedSide);

} // namespace skivo
