#pragma once
// High-quality resampling (libvips, Lanczos 3) of tightly packed 8-bit buffers with 1 or 4
// bands: the whole source onto the whole destination, each band independently, clamped to
// 0..255. Throws VipsError when libvips fails or does not produce the exact size.
#include <cstdint>
#include <vector>

namespace skivo {

std::vector<uint8_t> resampleBands(const uint8_t* src, int srcWidth, int srcHeight, int bands,
                                   int dstWidth, int dstHeight);

} // namespace skivo
