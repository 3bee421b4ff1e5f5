#pragma once
// PixelImage: the one in-memory form of a photo. 4 bytes per pixel in memory order
// R, G, B, X (X = 255, never read as transparency), sRGB, row-major, no row padding.
#include "base/shared_bytes.h"

#include <QImage>
#include <cstdint>

class QColorSpace;

namespace skivo {

struct PixelImage {
    int64_t width = 0;
    int64_t height = 0;
    SharedBytes data; // exactly 4 * width * height bytes
};

// The one process-wide sRGB colour space.
const QColorSpace& sRGB();

// A drawable image of the picture: Format_RGBX8888, colour space sRGB. It shares the
// picture's immutable bytes (no copy); later writes to the PixelImage detach from it, so
// the QImage never changes. Null when the bytes cannot be wrapped.
QImage makeQImage(const PixelImage& image);

// From tightly packed 8-bit sRGB bytes with `bands` = 3 (RGB) or 4 (RGBX; X replaced by 255).
PixelImage pixelImageFromPacked(const uint8_t* bytes, int64_t width, int64_t height, int bands);

} // namespace skivo
