#pragma once
// High-quality resampling (libvips, Lanczos 3) of tightly packed 8-bit buffers with 1 or 4
// bands: the whole source onto the whole destination, each band independently, clamped to
// 0..255. Fails (never throws) on bad sizes or when libvips does.
#include "base/expected.h"

#include <QRect>
#include <cstdint>
#include <vector>

namespace skivo {

// The whole destination, dstWidth x dstHeight x bands bytes.
Expected<std::vector<uint8_t>> resampleBands(const uint8_t* src, int srcWidth, int srcHeight,
                                             int bands, int dstWidth, int dstHeight);

// Only `area` of the destination (inside it, not empty): the very bytes of resampleBands'
// result cut to that rectangle, area.width() x area.height() x bands of them, while libvips
// computes just the rows and columns the area reads (its kernels' support included).
Expected<std::vector<uint8_t>> resampleBandsArea(const uint8_t* src, int srcWidth, int srcHeight,
                                                 int bands, int dstWidth, int dstHeight,
                                                 const QRect& area);

} // namespace skivo
