#include "vips_wrap.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vips/vips.h>

namespace skivo {

namespace {

// libvips keeps one global error buffer: copy it and clear it right away, so the next
// failure does not carry this one's text.
std::string takeErrorBuffer() {
    std::string text = vips_error_buffer();
    vips_error_clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A second owned reference to the same image.
VipsImagePtr reference(VipsImage* image) {
    return VipsImagePtr(static_cast<VipsImage*>(g_object_ref(image)));
}

// Runs one libvips operation that writes its result to `*out`; owns the result or throws.
template <class Operation> VipsImagePtr run(const char* context, Operation&& operation) {
    VipsImage* out = nullptr;
    const int result = operation(&out);
    VipsImagePtr owned(out);
    if (result != 0 || !out)
        throw VipsError(context);
    return owned;
}

} // namespace

VipsError::VipsError(const std::string& context)
    : std::runtime_error(context + ": " + takeErrorBuffer()) {}

VipsImagePtr& VipsImagePtr::operator=(VipsImagePtr&& other) noexcept {
    if (this != &other) {
        if (p_)
            g_object_unref(p_);
        p_ = other.release();
    }
    return *this;
}

VipsImagePtr::~VipsImagePtr() {
    if (p_)
        g_object_unref(p_);
}

VipsImagePtr VipsImagePtr::checked(VipsImage* image, const char* context) {
    if (!image)
        throw VipsError(context);
    return VipsImagePtr(image);
}

void vipsCheck(int result, const char* context) {
    if (result != 0)
        throw VipsError(context);
}

namespace {
// Set once libvips is initialised; a thread's clean-up before that would crash inside it.
std::atomic<bool> vipsStarted{false};
} // namespace

void ensureVipsStarted() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("skivo") != 0)
            return; // every later call then fails with libvips' own message
        vipsStarted = true;
        // Skivo prints nothing: libvips' warnings (odd EXIF fields, ...) are not for users.
        g_log_set_handler(
            "VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        // Loaders that are not fuzzed (ImageMagick, PDF, SVG, ...) never see user files.
        vips_block_untrusted_set(TRUE);
        // Skivo never repeats an operation on the same input; a large cache only holds
        // memory (and could serve a file's old pixels after it changed on disk).
        vips_cache_set_max(0);
        vips_cache_set_max_mem(0);
        // Decoding is paced by one sequential reader: beyond a few workers, threads only
        // contend (a 4000 x 3000 JPEG decoded fastest with 3 to 4 of them).
        if (!g_getenv("VIPS_CONCURRENCY"))
            vips_concurrency_set(std::min(4, std::max(1, int(g_get_num_processors()))));
    });
}

void vipsThreadDone() {
    if (vipsStarted)
        vips_thread_shutdown();
}

namespace vips {

bool hasFileLoader(const char* path) {
    ensureVipsStarted();
    const bool found = vips_foreign_find_load(path) != nullptr;
    vips_error_clear();
    return found;
}

bool hasBufferLoader(const void* data, size_t size) {
    ensureVipsStarted();
    const bool found = vips_foreign_find_load_buffer(data, size) != nullptr;
    vips_error_clear();
    return found;
}

Shape shapeOf(VipsImage* image) {
    return Shape{vips_image_get_width(image), vips_image_get_height(image),
                 vips_image_get_bands(image), image->BandFmt == VIPS_FORMAT_UCHAR};
}

VipsImagePtr fromMemory(const void* data, size_t size, int width, int height, int bands) {
    ensureVipsStarted();
    VipsImage* image =
        vips_image_new_from_memory(data, size, width, height, bands, VIPS_FORMAT_UCHAR);
    return VipsImagePtr::checked(image, "wrapping pixels");
}

VipsImagePtr bicubicOnto(VipsImage* in, int width, int height) {
    VipsInterpolate* bicubic = vips_interpolate_new("bicubic");
    if (!bicubic)
        throw VipsError("resampling");
    VipsArrayInt* area = vips_array_int_newv(4, 0, 0, width, height);
    const double hscale = double(width) / in->Xsize;
    const double vscale = double(height) / in->Ysize;
    // Output x + 0.5 = scale * (input x + 0.5): pixel centres, not corners, line up.
    VipsImage* out = nullptr;
    const int rc = vips_affine(in, &out, hscale, 0.0, 0.0, vscale, "interpolate", bicubic, "oarea",
                               area, "idx", 0.5, "idy", 0.5, "odx", -0.5, "ody", -0.5, "extend",
                               VIPS_EXTEND_COPY, nullptr);
    vips_area_unref(VIPS_AREA(area));
    g_object_unref(bicubic);
    VipsImagePtr owned(out);
    if (rc != 0 || !out)
        throw VipsError("resampling");
    return owned;
}

VipsImagePtr reducev(VipsImage* in, double shrink) {
    return run("resampling", [&](VipsImage** out) {
        return vips_reducev(in, out, shrink, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
    });
}

VipsImagePtr shrinkvInMemory(VipsImage* in, int factor) {
    VipsImagePtr shrunk =
        run("resampling", [&](VipsImage** out) { return vips_shrinkv(in, out, factor, nullptr); });
    return VipsImagePtr::checked(vips_image_copy_memory(shrunk.get()), "resampling");
}

VipsImagePtr zoom(VipsImage* in, int xfac, int yfac) {
    return run("resampling",
               [&](VipsImage** out) { return vips_zoom(in, out, xfac, yfac, nullptr); });
}

VipsImagePtr rotateQuarters(VipsImage* in, int quarters) {
    static const VipsAngle angles[] = {VIPS_ANGLE_D90, VIPS_ANGLE_D180, VIPS_ANGLE_D270};
    if (quarters < 1 || quarters > 3)
        throw VipsError("rotating: not a quarter turn");
    return run("rotating",
               [&](VipsImage** out) { return vips_rot(in, out, angles[quarters - 1], nullptr); });
}

VipsImagePtr extractArea(VipsImage* in, int left, int top, int width, int height) {
    return run("cutting out", [&](VipsImage** out) {
        return vips_extract_area(in, out, left, top, width, height, nullptr);
    });
}

VipsImagePtr headerFromFile(const char* path) {
    ensureVipsStarted();
    return VipsImagePtr::checked(vips_image_new_from_file(path, nullptr), "reading header");
}

VipsImagePtr headerFromBuffer(const void* data, size_t size) {
    ensureVipsStarted();
    return VipsImagePtr::checked(vips_image_new_from_buffer(data, size, "", nullptr),
                                 "reading header");
}

namespace {

// libvips' thumbnail shrinks a JPEG while decoding only when it is at least four times too
// big. libjpeg's scaled decode (a DCT-domain reduction, not a point sample) is several times
// faster than a full decode followed by Lanczos, so Skivo uses it for every whole power of
// two the picture is too big, and lets Lanczos do the rest. The short side must keep a pixel:
// libvips aborts the whole process on a scaled decode whose side would round to zero.
int jpegShrink(const Shape& header, int side) {
    const double ratio = double(std::max(header.width, header.height)) / side;
    const int shortSide = std::min(header.width, header.height);
    int shrink = 1;
    while (shrink < 8 && ratio >= 2.0 * shrink && shortSide >= 2 * shrink)
        shrink *= 2;
    return shrink;
}

bool isLoader(const char* loader, const char* name) {
    return loader && std::strcmp(loader, name) == 0;
}

// Orientation applied, longest side capped, never enlarged.
VipsImagePtr thumbnailOf(VipsImage* in, int side) {
    return run("decoding", [&](VipsImage** out) {
        return vips_thumbnail_image(in, out, side, "height", side, "size", VIPS_SIZE_DOWN, nullptr);
    });
}

} // namespace

VipsImagePtr thumbnailFile(const char* path, int size) {
    ensureVipsStarted();
    if (isLoader(vips_foreign_find_load(path), "VipsForeignLoadJpegFile")) {
        const int shrink = jpegShrink(shapeOf(headerFromFile(path).get()), size);
        if (shrink > 1) {
            VipsImagePtr shrunk = run("decoding", [&](VipsImage** out) {
                return vips_jpegload(path, out, "shrink", shrink, "fail_on", VIPS_FAIL_ON_TRUNCATED,
                                     nullptr);
            });
            return thumbnailOf(shrunk.get(), size);
        }
    }
    vips_error_clear();
    return run("decoding", [&](VipsImage** out) {
        return vips_thumbnail(path, out, size, "height", size, "size", VIPS_SIZE_DOWN, "fail_on",
                              VIPS_FAIL_ON_TRUNCATED, nullptr);
    });
}

VipsImagePtr thumbnailBuffer(const void* data, size_t size, int maxSide) {
    ensureVipsStarted();
    if (isLoader(vips_foreign_find_load_buffer(data, size), "VipsForeignLoadJpegBuffer")) {
        const int shrink = jpegShrink(shapeOf(headerFromBuffer(data, size).get()), maxSide);
        if (shrink > 1) {
            VipsImagePtr shrunk = run("decoding", [&](VipsImage** out) {
                return vips_jpegload_buffer(const_cast<void*>(data), size, out, "shrink", shrink,
                                            "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
            });
            return thumbnailOf(shrunk.get(), maxSide);
        }
    }
    vips_error_clear();
    // The buffer variant ignores a plain fail_on; the loader option string reaches it.
    return run("decoding", [&](VipsImage** out) {
        return vips_thumbnail_buffer(const_cast<void*>(data), size, out, maxSide, "height", maxSide,
                                     "size", VIPS_SIZE_DOWN, "option_string", "fail_on=truncated",
                                     nullptr);
    });
}

namespace {

VipsImagePtr extractBands(VipsImage* in, int first, int count) {
    return run("extracting bands", [&](VipsImage** out) {
        return vips_extract_band(in, out, first, "n", count, nullptr);
    });
}

// 8-bit with the full range kept: 16-bit values are scaled, not clipped.
VipsImagePtr toUchar(VipsImage* in) {
    VipsImagePtr scaled;
    if (in->BandFmt == VIPS_FORMAT_USHORT) {
        scaled = run("scaling to 8 bits",
                     [&](VipsImage** out) { return vips_rshift_const1(in, out, 8, nullptr); });
        in = scaled.get();
    }
    if (in->BandFmt == VIPS_FORMAT_UCHAR)
        return reference(in);
    return run("casting to 8 bits",
               [&](VipsImage** out) { return vips_cast(in, out, VIPS_FORMAT_UCHAR, nullptr); });
}

bool isCmyk(VipsImage* in) {
    return vips_image_guess_interpretation(in) == VIPS_INTERPRETATION_CMYK;
}

// Colour bands only (no alpha) to sRGB: the embedded profile when there is one (CMYK
// without one gets a generic CMYK profile), else libvips' own colourspace conversion.
VipsImagePtr colourToSrgb(VipsImage* in) {
    const bool cmyk = isCmyk(in);
    if (cmyk || vips_image_get_typeof(in, VIPS_META_ICC_NAME)) {
        VipsImage* out = nullptr;
        int rc = vips_icc_transform(in, &out, "srgb", "embedded", TRUE, "input_profile",
                                    cmyk ? "cmyk" : "srgb", "depth", 8, nullptr);
        if (rc == 0 && out)
            return VipsImagePtr(out);
        if (out)
            g_object_unref(out);
        vips_error_clear(); // a broken profile: fall back to the plain conversion
    }
    return run("converting to sRGB", [&](VipsImage** out) {
        return vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
    });
}

} // namespace

VipsImagePtr toSrgb8(VipsImage* in) {
    const bool alpha = vips_image_hasalpha(in);
    const int colourBands = alpha ? in->Bands - 1 : in->Bands;

    VipsImagePtr colour = alpha ? extractBands(in, 0, colourBands) : reference(in);
    colour = toUchar(colourToSrgb(colour.get()).get());
    if (colour.get()->Bands != 3) {
        // Grey (with a stray second band at most) becomes R = G = B; extra bands are dropped.
        colour = extractBands(colour.get(), 0, colour.get()->Bands < 3 ? 1 : 3);
        if (colour.get()->Bands == 1) {
            VipsImage* grey[3] = {colour.get(), colour.get(), colour.get()};
            colour = run("grey to RGB",
                         [&](VipsImage** out) { return vips_bandjoin(grey, out, 3, nullptr); });
        }
    }
    if (!alpha)
        return colour;

    // Composite on white in sRGB, with the alpha scaled to 8 bits like the colour.
    VipsImagePtr opacity = toUchar(extractBands(in, in->Bands - 1, 1).get());
    VipsImagePtr withAlpha = run("joining alpha", [&](VipsImage** out) {
        return vips_bandjoin2(colour.get(), opacity.get(), out, nullptr);
    });
    VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
    VipsImagePtr flat = run("flattening alpha", [&](VipsImage** out) {
        const int rc =
            vips_flatten(withAlpha.get(), out, "background", white, "max_alpha", 255.0, nullptr);
        vips_area_unref(VIPS_AREA(white));
        return rc;
    });
    return toUchar(flat.get());
}

void writeInto(VipsImage* in, uint8_t* dst, size_t size) {
    const Shape shape = shapeOf(in);
    if (!shape.uchar || !dst ||
        size != size_t(shape.width) * size_t(shape.height) * size_t(shape.bands))
        throw VipsError("writing pixels: size mismatch");
    VipsImagePtr target = fromMemory(dst, size, shape.width, shape.height, shape.bands);
    vipsCheck(vips_image_write(in, target.get()), "decoding pixels");
}

VipsImagePtr withFiller(VipsImage* in) {
    return run("adding the filler band",
               [&](VipsImage** out) { return vips_bandjoin_const1(in, out, 255.0, nullptr); });
}

bool hasAlpha(VipsImage* image) {
    return vips_image_hasalpha(image);
}

VipsImagePtr bandAsUchar(VipsImage* in, int band) {
    VipsImagePtr one = run("extracting a band", [&](VipsImage** out) {
        return vips_extract_band(in, out, band, nullptr);
    });
    return run("casting to 8 bits", [&](VipsImage** out) {
        return vips_cast(one.get(), out, VIPS_FORMAT_UCHAR, "shift", TRUE, nullptr);
    });
}

VipsImagePtr greyAsUchar(VipsImage* in) {
    VipsImagePtr grey = run("converting to grey", [&](VipsImage** out) {
        return vips_colourspace(in, out, VIPS_INTERPRETATION_B_W, nullptr);
    });
    return bandAsUchar(grey.get(), 0);
}

VipsImagePtr inMemory(VipsImage* in) {
    return VipsImagePtr::checked(vips_image_copy_memory(in), "decoding");
}

} // namespace vips

} // namespace skivo
