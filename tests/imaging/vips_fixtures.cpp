/*
 * Builds small test pictures as 16-bit samples and encodes them into file bytes in memory with
 * libvips. A Picture is filled by uniform, noise or the test itself; encode then packs its samples
 * at the width its kind needs, labels the colour space, attaches orientation and profile, and
 * saves in the format the suffix selects. Apart from that path, srgbTo converts a single colour
 * through an ICC transform, which gives tests a value to compare with. Both functions that call
 * libvips start it themselves and return an empty result on failure.
 */
#include "vips_fixtures.h"

#include <random>
#include <vips/vips.h>

namespace fixtures {

namespace {

VipsInterpretation interpretationOf(Kind kind) {
    switch (kind) {
    case Kind::Srgb:
        return VIPS_INTERPRETATION_sRGB;
    case Kind::Grey:
        return VIPS_INTERPRETATION_B_W;
    case Kind::Cmyk:
        return VIPS_INTERPRETATION_CMYK;
    case Kind::Rgb16:
        return VIPS_INTERPRETATION_RGB16;
    case Kind::Grey16:
        return VIPS_INTERPRETATION_GREY16;
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return VIPS_INTERPRETATION_sRGB;
}

bool sixteenBit(Kind kind) {
    return kind == Kind::Rgb16 || kind == Kind::Grey16;
}

} // namespace

Picture uniform(int width, int height, Kind kind, std::vector<uint16_t> colour) {
    Picture p;
    p.width = width;
    p.height = height;
    p.bands = int(colour.size());
    p.kind = kind;
    p.samples.reserve(size_t(width) * height * colour.size());
    for (int i = 0; i < width * height; ++i)
        p.samples.insert(p.samples.end(), colour.begin(), colour.end());
    return p;
}

Picture noise(int width, int height, unsigned seed) {
    Picture p;
    // bands and kind keep their defaults, 3 and Srgb, which is what the sample count below
    // assumes.
    p.width = width;
    p.height = height;
    // The standard fixes this generator's output, so a seed gives the same picture on every
    // platform.
    std::mt19937 rng(seed);
    p.samples.resize(size_t(width) * height * 3);
    for (auto& s : p.samples)
        s = uint16_t(rng() % 256);
    return p;
}

std::string encode(const Picture& picture, const char* suffix) {
    if (VIPS_INIT("skivo-tests") != 0)
        return {};
    const bool wide = sixteenBit(picture.kind);
    std::vector<uint8_t> bytes;
    if (wide) {
        bytes.resize(picture.samples.size() * 2);
        memcpy(bytes.data(), picture.samples.data(), bytes.size());
    } else {
        // Each sample is narrowed to its low 8 bits, so 8-bit kinds need values up to 255: 256
        // would become 0.
        bytes.assign(picture.samples.begin(), picture.samples.end());
    }
    // libvips takes its own copy, so the image does not depend on the lifetime of bytes.
    VipsImage* raw = vips_image_new_from_memory_copy(bytes.data(), bytes.size(), picture.width,
                                                     picture.height, picture.bands,
                                                     wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
    if (!raw)
        return {};
    VipsImage* image = nullptr;
    // The copy carries the new interpretation and holds its own reference to raw, which is why raw
    // can be released right after.
    if (vips_copy(raw, &image, "interpretation", interpretationOf(picture.kind), nullptr)) {
        g_object_unref(raw);
        return {};
    }
    g_object_unref(raw);
    if (picture.orientation)
        vips_image_set_int(image, VIPS_META_ORIENTATION, picture.orientation);
    if (picture.profile) {
        VipsBlob* blob = nullptr;
        if (vips_profile_load(picture.profile, &blob, nullptr) == 0 && blob) {
            size_t length = 0;
            const void* data = vips_blob_get(blob, &length);
            // The profile's bytes are duplicated into the image, so the blob can be released at
            // once.
            vips_image_set_blob_copy(image, VIPS_META_ICC_NAME, data, length);
            vips_area_unref(VIPS_AREA(blob));
        }
    }
    void* out = nullptr;
    size_t length = 0;
    int rc = vips_image_write_to_buffer(image, suffix, &out, &length, nullptr);
    g_object_unref(image);
    if (rc != 0 || !out) {
        vips_error_clear();
        return {};
    }
    // Copied by length, because encoded data may contain zero bytes; the buffer from libvips
    // belongs to the caller and is freed next.
    std::string encoded(static_cast<const char*>(out), length);
    g_free(out);
    return encoded;
}

std::vector<uint8_t> srgbTo(const char* profile, uint8_t r, uint8_t g, uint8_t b) {
    if (VIPS_INIT("skivo-tests") != 0)
        return {};
    const uint8_t rgb[3] = {r, g, b};
    VipsImage* in = vips_image_new_from_memory_copy(rgb, 3, 1, 1, 3, VIPS_FORMAT_UCHAR);
    VipsImage* tagged = nullptr;
    VipsImage* out = nullptr;
    std::vector<uint8_t> result;
    // Each step runs only if the one before succeeded; the pointers of steps not reached stay
    // null, and the release loop skips them. The input profile is named because the raw pixel has
    // none embedded.
    if (in && vips_copy(in, &tagged, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) == 0 &&
        vips_icc_transform(tagged, &out, profile, "input_profile", "srgb", "depth", 8, nullptr) ==
            0) {
        size_t length = 0;
        void* pixels = vips_image_write_to_memory(out, &length);
        if (pixels) {
            // At depth 8 each band is one byte, so the single pixel gives as many bytes as the
            // profile has channels, such as 4 for CMYK.
            result.assign(static_cast<uint8_t*>(pixels), static_cast<uint8_t*>(pixels) + length);
            g_free(pixels);
        }
    }
    for (VipsImage* i : {in, tagged, out})
        if (i)
            g_object_unref(i);
    vips_error_clear();
    return result;
}

} // namespace fixtures
