#pragma once
// Small encoded images made with libvips for the decoding tests: each test builds exactly
// the file it needs (orientation tag, alpha, grey, 16-bit, CMYK, an embedded profile).
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

enum class Kind { Srgb, Grey, Cmyk, Rgb16, Grey16 };

struct Picture {
    int width = 0;
    int height = 0;
    int bands = 3;
    Kind kind = Kind::Srgb;
    // Samples row-major, bands interleaved; 16-bit kinds use values up to 65535.
    std::vector<uint16_t> samples;
    int orientation = 0;           // EXIF orientation to record, 0 = none
    const char* profile = nullptr; // a libvips built-in profile to embed ("p3", "cmyk")
};

// A picture filled with one colour (one sample per band).
Picture uniform(int width, int height, Kind kind, std::vector<uint16_t> colour);

// Encodes with libvips; suffix ".png", ".jpg" or ".tif". Empty on failure.
std::string encode(const Picture& picture, const char* suffix);

// The sRGB colour converted to the given built-in profile's colour space, 8-bit.
std::vector<uint8_t> srgbTo(const char* profile, uint8_t r, uint8_t g, uint8_t b);

// Noise, so that a truncated file is missing real image data.
Picture noise(int width, int height, unsigned seed);

} // namespace fixtures
