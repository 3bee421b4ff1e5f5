#include "imaging/vips_wrap.h"

#include "base/background_runner.h"
#include "imaging/owned_names.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>
// GLib's headers name a field `signals`, which Qt (through QString) defines as a keyword.
#undef signals
#include <vips/vips.h>

namespace skivo {

namespace {

// libvips keeps one global error buffer: copy it and clear it right away, so the next
// failure does not carry this one's text.
QString takeErrorBuffer() {
    QString text = QString::fromUtf8(vips_error_buffer());
    vips_error_clear();
    return text.trimmed();
}

// libvips keeps one error buffer for the process, and a decode error inside a threaded
// computation may reach nothing else: libvips 8.14's tile cache blacks out the failed tile
// and the computation can still return success (a PNG with a flipped bit near its end came
// back as pixels in about one decode in three with four threads, never with one). So a
// computation has failed when the buffer gained text while it ran, which holds only while
// nothing else writes or clears the buffer meanwhile: every call into libvips here holds this
// lock (libvips' own threads never come back into this file).
std::recursive_mutex& vipsLock() {
    static std::recursive_mutex lock;
    return lock;
}
using Lock = std::lock_guard<std::recursive_mutex>;

// Whether the buffer holds the text of a failure. libjpeg's warnings reach it too ("VipsJpeg:
// Corrupt JPEG data: 3 extraneous bytes before marker 0xc0"), the first of each decode only;
// they are no failure: a JPEG's errors fail the computation itself, and the one warning that
// matters, data ending before the frame does, is checked from the file's markers
// (jpeg_coverage.h), since a harmless warning before it would hide it.
bool errorBufferHasText() {
    const QByteArray text(vips_error_buffer());
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty() && !line.startsWith("VipsJpeg: "))
            return true;
    return false;
}

Error failure(const char* context) {
    return Error{QString::fromUtf8(context) + QLatin1String(": ") + takeErrorBuffer()};
}

// Every libvips call that makes an image goes through here, as libvips' own C++ layer sends
// every operation through VImage::call: the result is owned at once, and a failure (a
// non-zero status or no image) carries libvips' message. `operation` writes the image it
// makes to its argument and returns libvips' status.
template <class Operation>
vips::Image run(const char* context, Operation&& operation, bool computes = false) {
    const Lock lock(vipsLock());
    vips_error_clear();
    VipsImage* out = nullptr;
    const int status = operation(&out);
    VipsImagePtr owned(out);
    if (status != 0 || !owned || (computes && errorBufferHasText()))
        return failure(context);
    vips_error_clear(); // a warning of a call that succeeded (a header's) is not kept
    return owned;
}

// For the constructors that return the new image itself (null on failure).
int made(VipsImage** out, VipsImage* image) {
    *out = image;
    return 0;
}

// Owners of an operation's by-reference arguments, released when the call returns.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct AreaUnref {
    template <class Array> void operator()(Array* array) const {
        vips_area_unref(VIPS_AREA(array));
    }
};

// A second owned reference to the same image.
vips::Image reference(VipsImage* image) {
    return VipsImagePtr(static_cast<VipsImage*>(g_object_ref(image)));
}

} // namespace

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
        // Every background job's thread gives back what libvips kept for it.
        BackgroundRunner::setWorkerCleanup(&vipsThreadDone);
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

void stopComputing(VipsImage* image) {
    vips_image_set_kill(image, TRUE);
}

bool hasBufferLoader(const void* data, size_t size) {
    ensureVipsStarted();
    const Lock lock(vipsLock());
    const bool found = vips_foreign_find_load_buffer(data, size) != nullptr;
    vips_error_clear();
    return found;
}

Shape shapeOf(VipsImage* image) {
    return Shape{vips_image_get_width(image), vips_image_get_height(image),
                 vips_image_get_bands(image), image->BandFmt == VIPS_FORMAT_UCHAR};
}

QString loaderOf(VipsImage* image) {
    const Lock lock(vipsLock());
    const char* name = nullptr;
    if (!vips_image_get_typeof(image, "vips-loader") ||
        vips_image_get_string(image, "vips-loader", &name) != 0 || !name) {
        vips_error_clear();
        return {};
    }
    QString loader = QString::fromUtf8(name);
    for (const QLatin1String suffix : {QLatin1String("_buffer"), QLatin1String("_source")})
        if (loader.endsWith(suffix))
            loader.chop(suffix.size());
    return loader;
}

Image fromMemory(const void* data, size_t size, int width, int height, int bands) {
    ensureVipsStarted();
    return run("wrapping pixels", [&](VipsImage** out) {
        return made(
            out, vips_image_new_from_memory(data, size, width, height, bands, VIPS_FORMAT_UCHAR));
    });
}

Image bicubicOnto(VipsImage* in, int width, int height) {
    return run("resampling", [&](VipsImage** out) {
        const std::unique_ptr<VipsInterpolate, ObjectUnref> bicubic(
            vips_interpolate_new("bicubic"));
        if (!bicubic)
            return -1;
        const std::unique_ptr<VipsArrayInt, AreaUnref> area(
            vips_array_int_newv(4, 0, 0, width, height));
        const double hscale = double(width) / in->Xsize;
        const double vscale = double(height) / in->Ysize;
        // Output x + 0.5 = scale * (input x + 0.5): pixel centres, not corners, line up.
        return vips_affine(in, out, hscale, 0.0, 0.0, vscale, "interpolate", bicubic.get(), "oarea",
                           area.get(), "idx", 0.5, "idy", 0.5, "odx", -0.5, "ody", -0.5, "extend",
                           VIPS_EXTEND_COPY, nullptr);
    });
}

Image reducev(VipsImage* in, double shrink) {
    return run("resampling", [&](VipsImage** out) {
        return vips_reducev(in, out, shrink, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
    });
}

Image shrinkvInMemory(VipsImage* in, int factor) {
    const Image shrunk =
        run("resampling", [&](VipsImage** out) { return vips_shrinkv(in, out, factor, nullptr); });
    if (!shrunk)
        return shrunk.error();
    return inMemory(shrunk->get());
}

Image zoom(VipsImage* in, int xfac, int yfac) {
    return run("resampling",
               [&](VipsImage** out) { return vips_zoom(in, out, xfac, yfac, nullptr); });
}

Image rotateQuarters(VipsImage* in, int quarters) {
    static const VipsAngle angles[] = {VIPS_ANGLE_D90, VIPS_ANGLE_D180, VIPS_ANGLE_D270};
    if (quarters < 1 || quarters > 3)
        return Error{QStringLiteral("rotating: not a quarter turn")};
    return run("rotating",
               [&](VipsImage** out) { return vips_rot(in, out, angles[quarters - 1], nullptr); });
}

Image extractArea(VipsImage* in, int left, int top, int width, int height) {
    return run("cutting out", [&](VipsImage** out) {
        return vips_extract_area(in, out, left, top, width, height, nullptr);
    });
}

Image headerFromBuffer(const void* data, size_t size) {
    ensureVipsStarted();
    return run("reading header", [&](VipsImage** out) {
        return made(out, vips_image_new_from_buffer(data, size, "", nullptr));
    });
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
Image thumbnailOf(VipsImage* in, int side) {
    return run("decoding", [&](VipsImage** out) {
        return vips_thumbnail_image(in, out, side, "height", side, "size", VIPS_SIZE_DOWN, nullptr);
    });
}

} // namespace

Image thumbnailBuffer(const void* data, size_t size, int maxSide) {
    ensureVipsStarted();
    const Lock lock(vipsLock());
    if (isLoader(vips_foreign_find_load_buffer(data, size), "VipsForeignLoadJpegBuffer")) {
        const Image header = headerFromBuffer(data, size);
        if (!header)
            return header.error();
        const int shrink = jpegShrink(shapeOf(header->get()), maxSide);
        if (shrink > 1) {
            const Image shrunk = run("decoding", [&](VipsImage** out) {
                return vips_jpegload_buffer(const_cast<void*>(data), size, out, "shrink", shrink,
                                            "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
            });
            if (!shrunk)
                return shrunk.error();
            return thumbnailOf(shrunk->get(), maxSide);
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

Image extractBands(VipsImage* in, int first, int count) {
    return run("extracting bands", [&](VipsImage** out) {
        return vips_extract_band(in, out, first, "n", count, nullptr);
    });
}

// 8-bit with the full range kept: 16-bit values are scaled, not clipped.
Image toUchar(VipsImage* in) {
    Image scaled =
        in->BandFmt == VIPS_FORMAT_USHORT
            ? run("scaling to 8 bits",
                  [&](VipsImage** out) { return vips_rshift_const1(in, out, 8, nullptr); })
            : reference(in);
    if (!scaled || scaled->get()->BandFmt == VIPS_FORMAT_UCHAR)
        return scaled;
    return run("casting to 8 bits", [&](VipsImage** out) {
        return vips_cast(scaled->get(), out, VIPS_FORMAT_UCHAR, nullptr);
    });
}

bool isCmyk(VipsImage* in) {
    return vips_image_guess_interpretation(in) == VIPS_INTERPRETATION_CMYK;
}

// Colour bands only (no alpha) to sRGB: the embedded profile when there is one (CMYK
// without one gets a generic CMYK profile), else libvips' own colourspace conversion.
Image colourToSrgb(VipsImage* in) {
    const bool cmyk = isCmyk(in);
    if (cmyk || vips_image_get_typeof(in, VIPS_META_ICC_NAME)) {
        Image transformed = run("converting to sRGB", [&](VipsImage** out) {
            return vips_icc_transform(in, out, "srgb", "embedded", TRUE, "input_profile",
                                      cmyk ? "cmyk" : "srgb", "depth", 8, nullptr);
        });
        if (transformed)
            return transformed;
        // A broken profile (its error already cleared): fall back to the plain conversion.
    }
    return run("converting to sRGB", [&](VipsImage** out) {
        return vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
    });
}

// Grey (with a stray second band at most) becomes R = G = B; bands beyond three are dropped.
Image threeBands(VipsImage* in) {
    if (in->Bands == 3)
        return reference(in);
    Image first = extractBands(in, 0, in->Bands < 3 ? 1 : 3);
    if (!first || in->Bands > 3)
        return first;
    VipsImage* grey[3] = {first->get(), first->get(), first->get()};
    return run("grey to RGB",
               [&](VipsImage** out) { return vips_bandjoin(grey, out, 3, nullptr); });
}

// Composite on white in sRGB, with the alpha of `in` scaled to 8 bits like the colour.
Image flattenOnWhite(VipsImage* colour, VipsImage* in) {
    const Image alpha = extractBands(in, in->Bands - 1, 1);
    if (!alpha)
        return alpha.error();
    const Image opacity = toUchar(alpha->get());
    if (!opacity)
        return opacity.error();
    const Image withAlpha = run("joining alpha", [&](VipsImage** out) {
        return vips_bandjoin2(colour, opacity->get(), out, nullptr);
    });
    if (!withAlpha)
        return withAlpha.error();
    const Image flat = run("flattening alpha", [&](VipsImage** out) {
        const std::unique_ptr<VipsArrayDouble, AreaUnref> white(
            vips_array_double_newv(3, 255.0, 255.0, 255.0));
        return vips_flatten(withAlpha->get(), out, "background", white.get(), "max_alpha", 255.0,
                            nullptr);
    });
    if (!flat)
        return flat.error();
    return toUchar(flat->get());
}

} // namespace

Image toSrgb8(VipsImage* in) {
    const bool alpha = vips_image_hasalpha(in);
    const Image colour = alpha ? extractBands(in, 0, in->Bands - 1) : reference(in);
    if (!colour)
        return colour.error();
    const Image srgb = colourToSrgb(colour->get());
    if (!srgb)
        return srgb.error();
    const Image bytes = toUchar(srgb->get());
    if (!bytes)
        return bytes.error();
    Image rgb = threeBands(bytes->get());
    if (!rgb || !alpha)
        return rgb;
    return flattenOnWhite(rgb->get(), in);
}

Expected<Done> writeInto(VipsImage* in, uint8_t* dst, size_t size) {
    if (!shapeOf(in).uchar)
        return Error{QStringLiteral("writing pixels: size mismatch")};
    return writeSamplesInto(in, dst, size);
}

Image withFiller(VipsImage* in) {
    return run("adding the filler band",
               [&](VipsImage** out) { return vips_bandjoin_const1(in, out, 255.0, nullptr); });
}

bool hasAlpha(VipsImage* image) {
    return vips_image_hasalpha(image);
}

Image bandAsUchar(VipsImage* in, int band) {
    const Image one = run("extracting a band", [&](VipsImage** out) {
        return vips_extract_band(in, out, band, nullptr);
    });
    if (!one)
        return one.error();
    return run("casting to 8 bits", [&](VipsImage** out) {
        return vips_cast(one->get(), out, VIPS_FORMAT_UCHAR, "shift", TRUE, nullptr);
    });
}

Image greyAsUchar(VipsImage* in) {
    const Image grey = run("converting to grey", [&](VipsImage** out) {
        return vips_colourspace(in, out, VIPS_INTERPRETATION_B_W, nullptr);
    });
    if (!grey)
        return grey.error();
    return bandAsUchar(grey->get(), 0);
}

Image inMemory(VipsImage* in) {
    return run(
        "decoding", [&](VipsImage** out) { return made(out, vips_image_copy_memory(in)); }, true);
}

// Writing a full-size photo.
namespace photo {

namespace {

// The colour space an ICC profile describes ("RGB ", "GRAY", "CMYK": bytes 16 to 19 of its
// header), or empty when there is none.
QByteArray profileSpace(VipsImage* in) {
    const void* data = nullptr;
    size_t size = 0;
    if (!vips_image_get_typeof(in, VIPS_META_ICC_NAME) ||
        vips_image_get_blob(in, VIPS_META_ICC_NAME, &data, &size) != 0 || size < 20) {
        vips_error_clear();
        return {};
    }
    return QByteArray(static_cast<const char*>(data) + 16, 4);
}

// The interpretation that says what the bands are, so that no saver guesses: libvips' savers
// convert an image whose interpretation they do not expect (a 16-bit one marked sRGB would be
// cut to 8 bits).
Image interpreted(VipsImage* in) {
    const bool deep = isSixteenBit(in);
    VipsInterpretation interpretation = VIPS_INTERPRETATION_CMYK;
    switch (colourOf(in)) {
    case Colour::grey:
        interpretation = deep ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W;
        break;
    case Colour::rgb:
        interpretation = deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
        break;
    case Colour::cmyk:
        break;
    }
    return run("saving", [&](VipsImage** out) {
        return vips_copy(in, out, "interpretation", interpretation, nullptr);
    });
}

// Every saver is given this option: no EXIF block of libvips' own. libvips makes one from the
// image's fields when the image has none (its JPEG saver in 8.14, its PNG and TIFF savers too
// in 8.16), which exiv2 then replaces; and 8.16's TIFF saver takes the resolution back from
// it, whose rationals hold thousandths cut short (25.3999996 dpi was written as 25.399).
#if VIPS_MAJOR_VERSION > 8 || (VIPS_MAJOR_VERSION == 8 && VIPS_MINOR_VERSION >= 15)
constexpr const char* kNoOwnExif = "keep";
constexpr int kNoOwnExifValue = VIPS_FOREIGN_KEEP_ALL & ~VIPS_FOREIGN_KEEP_EXIF;
#else
// "keep" came in 8.15; "strip" would drop the profile too, so 8.14 is given its default.
constexpr const char* kNoOwnExif = "strip";
constexpr int kNoOwnExifValue = FALSE;
#endif

// Runs one saver on the image as interpreted; the file is complete when this returns.
template <class Saver> Expected<Done> save(VipsImage* in, Saver&& saver) {
    const Lock lock(vipsLock());
    const Image ready = interpreted(in);
    if (!ready)
        return ready.error();
    vips_error_clear();
    // A failed tile may leave only text in the error buffer (see vipsLock).
    if (saver(ready->get()) != 0 || errorBufferHasText())
        return Error{takeErrorBuffer()};
    return Done{};
}

} // namespace

Colour colourOf(VipsImage* image) {
    if (image->Bands <= 2)
        return Colour::grey;
    if (image->Bands >= 4 && isCmyk(image))
        return Colour::cmyk;
    return Colour::rgb;
}

bool hasAlpha(VipsImage* image) {
    switch (colourOf(image)) {
    case Colour::grey:
        return image->Bands == 2;
    case Colour::rgb:
        return image->Bands == 4;
    case Colour::cmyk:
        return image->Bands == 5;
    }
    return false;
}

bool isSixteenBit(VipsImage* image) {
    return image->BandFmt == VIPS_FORMAT_USHORT;
}

Image flattenOnWhite(VipsImage* in) {
    if (!hasAlpha(in))
        return reference(in);
    const int colours = in->Bands - 1;
    const double full = isSixteenBit(in) ? 65535.0 : 255.0;
    // Paper is white: every channel full, except ink, where white is no ink at all.
    const double white = colourOf(in) == Colour::cmyk ? 0.0 : full;
    const Image flat = run("flattening alpha", [&](VipsImage** out) {
        const std::unique_ptr<VipsArrayDouble, AreaUnref> background(
            vips_array_double_new(std::vector<double>(size_t(colours), white).data(), colours));
        return vips_flatten(in, out, "background", background.get(), "max_alpha", full, nullptr);
    });
    if (!flat)
        return flat.error();
    return run("flattening alpha",
               [&](VipsImage** out) { return vips_cast(flat->get(), out, in->BandFmt, nullptr); });
}

Image toEightBits(VipsImage* in) {
    return toUchar(in);
}

Image greyToRgb(VipsImage* in) {
    const Image grey = extractBands(in, 0, 1);
    if (!grey)
        return grey.error();
    std::vector<VipsImage*> bands(3, grey->get());
    const bool alpha = hasAlpha(in);
    const Image opacity = alpha ? extractBands(in, 1, 1) : reference(grey->get());
    if (!opacity)
        return opacity.error();
    if (alpha)
        bands.push_back(opacity->get());
    const Image rgb = run("grey to RGB", [&](VipsImage** out) {
        return vips_bandjoin(bands.data(), out, int(bands.size()), nullptr);
    });
    if (!rgb)
        return rgb.error();
    const Lock lock(vipsLock());
    Image marked = run("grey to RGB", [&](VipsImage** out) {
        return vips_copy(rgb->get(), out, "interpretation",
                         isSixteenBit(in) ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB,
                         nullptr);
    });
    if (marked && profileSpace(marked->get()) != "RGB ")
        vips_image_remove(marked->get(), VIPS_META_ICC_NAME);
    return marked;
}

Image cmykToSrgb(VipsImage* in) {
    const bool alpha = hasAlpha(in);
    const Image ink = alpha ? extractBands(in, 0, 4) : reference(in);
    if (!ink)
        return ink.error();
    const int depth = isSixteenBit(in) ? 16 : 8;
    Image srgb = run("converting to sRGB", [&](VipsImage** out) {
        return vips_icc_transform(ink->get(), out, "srgb", "embedded", TRUE, "input_profile",
                                  "cmyk", "depth", depth, nullptr);
    });
    if (!srgb || !alpha)
        return srgb;
    const Image opacity = extractBands(in, 4, 1);
    if (!opacity)
        return opacity.error();
    return run("joining alpha", [&](VipsImage** out) {
        return vips_bandjoin2(srgb->get(), opacity->get(), out, nullptr);
    });
}

namespace {

// Whether the embedded profile describes these pixels: one lcms can read, of their colour
// space (a CMYK, grey or Lab profile on RGB pixels describes other colours than theirs).
bool profileFits(VipsImage* image) {
    const QByteArray space = profileSpace(image);
    const char* wanted = "RGB ";
    if (colourOf(image) == Colour::grey)
        wanted = "GRAY";
    else if (colourOf(image) == Colour::cmyk)
        wanted = "CMYK";
    if (space != wanted)
        return false;
    const void* data = nullptr;
    size_t size = 0;
    const bool readable = vips_image_get_blob(image, VIPS_META_ICC_NAME, &data, &size) == 0 &&
                          vips_icc_is_compatible_profile(image, data, size);
    vips_error_clear();
    return readable;
}

} // namespace

Image profileOnly(VipsImage* in, bool srgbWhenNone) {
    const Lock lock(vipsLock());
    Image copy =
        run("copying metadata", [&](VipsImage** out) { return vips_copy(in, out, nullptr); });
    if (!copy)
        return copy;
    VipsImage* image = copy->get();
    // One rule for every format: a profile that does not describe the pixels is dropped, and
    // RGB pixels then get the sRGB one below, as those without a profile do.
    if (vips_image_get_typeof(image, VIPS_META_ICC_NAME) && !profileFits(image))
        vips_image_remove(image, VIPS_META_ICC_NAME);
    std::vector<std::string> metadata;
    vips_image_map(
        image,
        [](VipsImage*, const char* name, GValue*, void* fields) -> void* {
            // A PNG text chunk is "png-comment-N-keyword".
            const std::string_view field(name);
            constexpr std::string_view comment("png-comment-");
            std::string_view key;
            if (field.starts_with(comment))
                if (const size_t dash = field.find('-', comment.size());
                    dash != std::string_view::npos)
                    key = field.substr(dash + 1);
            if (field.starts_with("exif-") || key.starts_with("Raw profile type") ||
                key == "XML:com.adobe.xmp")
                static_cast<std::vector<std::string>*>(fields)->emplace_back(name);
            return nullptr;
        },
        &metadata);
    for (const char* name :
         {VIPS_META_EXIF_NAME, VIPS_META_XMP_NAME, VIPS_META_IPTC_NAME, VIPS_META_PHOTOSHOP_NAME,
          VIPS_META_ORIENTATION, "jpeg-thumbnail-data"})
        metadata.emplace_back(name);
    for (const std::string& name : metadata)
        vips_image_remove(image, name.c_str());
    if (srgbWhenNone && colourOf(image) == Colour::rgb &&
        !vips_image_get_typeof(image, VIPS_META_ICC_NAME)) {
        VipsBlob* srgb = nullptr;
        if (vips_profile_load("srgb", &srgb, nullptr) != 0 || !srgb)
            return failure("loading the sRGB profile");
        const std::unique_ptr<VipsBlob, AreaUnref> owned(srgb);
        size_t size = 0;
        const void* data = vips_blob_get(srgb, &size);
        vips_image_set_blob_copy(image, VIPS_META_ICC_NAME, data, size);
    }
    return copy;
}

QByteArray profileOf(VipsImage* in) {
    const Lock lock(vipsLock());
    const void* data = nullptr;
    size_t size = 0;
    if (!vips_image_get_typeof(in, VIPS_META_ICC_NAME) ||
        vips_image_get_blob(in, VIPS_META_ICC_NAME, &data, &size) != 0) {
        vips_error_clear();
        return {};
    }
    return QByteArray(static_cast<const char*>(data), qsizetype(size));
}

Expected<Done> savePng(VipsImage* in, const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    return save(in, [&](VipsImage* ready) {
        return vips_pngsave(ready, file.constData(), "bitdepth", isSixteenBit(ready) ? 16 : 8,
                            kNoOwnExif, kNoOwnExifValue, nullptr);
    });
}

Expected<Done> saveJpeg(VipsImage* in, const QString& path, int quality) {
    const QByteArray file = QFile::encodeName(path);
    return save(in, [&](VipsImage* ready) {
        return vips_jpegsave(ready, file.constData(), "Q", quality, kNoOwnExif, kNoOwnExifValue,
                             nullptr);
    });
}

Expected<Done> saveWebp(VipsImage* in, const QString& path, int quality) {
    const QByteArray file = QFile::encodeName(path);
    return save(in, [&](VipsImage* ready) {
        return vips_webpsave(ready, file.constData(), "Q", quality, kNoOwnExif, kNoOwnExifValue,
                             nullptr);
    });
}

Expected<Done> saveTiff(VipsImage* in, const QString& path, std::optional<Resolution> resolution) {
    const QByteArray file = QFile::encodeName(path);
    if (!resolution || !(resolution->x > 0) || !(resolution->y > 0))
        return save(in, [&](VipsImage* ready) {
            return vips_tiffsave(ready, file.constData(), "compression",
                                 VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE, "predictor",
                                 VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL, kNoOwnExif,
                                 kNoOwnExifValue, nullptr);
        });
    // libvips holds pixels per millimetre and writes them in the unit asked for.
    const double millimetres = resolution->inches ? 25.4 : 10.0;
    const Image stated = run("setting the resolution", [&](VipsImage** out) {
        return vips_copy(in, out, "xres", resolution->x / millimetres, "yres",
                         resolution->y / millimetres, nullptr);
    });
    if (!stated)
        return stated.error();
    return save(stated->get(), [&](VipsImage* ready) {
        return vips_tiffsave(
            ready, file.constData(), "compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE,
            "predictor", VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL, "resunit",
            resolution->inches ? VIPS_FOREIGN_TIFF_RESUNIT_INCH : VIPS_FOREIGN_TIFF_RESUNIT_CM,
            kNoOwnExif, kNoOwnExifValue, nullptr);
    });
}

} // namespace photo

// The photo at full size.

int orientationOf(VipsImage* image) {
    const Lock lock(vipsLock());
    return vips_image_get_orientation(image);
}

bool orientationSwaps(VipsImage* image) {
    const Lock lock(vipsLock());
    return vips_image_get_orientation_swap(image);
}

Image loadPage0(const QByteArray& bytes, bool sequential) {
    ensureVipsStarted();
    Image loaded = run("decoding", [&](VipsImage** out) {
        return made(out, vips_image_new_from_buffer(
                             bytes.constData(), size_t(bytes.size()), "", "access",
                             sequential ? VIPS_ACCESS_SEQUENTIAL : VIPS_ACCESS_RANDOM, "fail_on",
                             VIPS_FAIL_ON_TRUNCATED, nullptr));
    });
    if (!loaded)
        return loaded;
    // libvips reads the buffer until the image is closed; the image's own (implicitly shared)
    // copy keeps it alive that long, whoever holds the source meanwhile.
    g_object_set_data_full(G_OBJECT(loaded->get()), "skivo-source-bytes", new QByteArray(bytes),
                           [](gpointer held) { delete static_cast<QByteArray*>(held); });
    return loaded;
}

Image upright(VipsImage* in) {
    return run("turning upright", [&](VipsImage** out) { return vips_autorot(in, out, nullptr); });
}

Layout layoutOf(VipsImage* image) {
    const Lock lock(vipsLock());
    Layout layout;
    layout.bands = image->Bands;
    layout.alpha = vips_image_hasalpha(image);
    layout.sampleBytes = image->BandFmt == VIPS_FORMAT_UCHAR    ? 1
                         : image->BandFmt == VIPS_FORMAT_USHORT ? 2
                                                                : 0;
    if (layout.sampleBytes == 0 || image->Coding != VIPS_CODING_NONE)
        return layout;
    const int colourBands = layout.bands - (layout.alpha ? 1 : 0);
    const VipsInterpretation space = vips_image_guess_interpretation(image);
    if (colourBands == 1)
        layout.colours = Colours::grey;
    else if (colourBands == 3 &&
             (space == VIPS_INTERPRETATION_sRGB || space == VIPS_INTERPRETATION_RGB ||
              space == VIPS_INTERPRETATION_RGB16 || space == VIPS_INTERPRETATION_MULTIBAND))
        layout.colours = Colours::rgb;
    else if (colourBands == 4 && space == VIPS_INTERPRETATION_CMYK)
        layout.colours = Colours::cmyk;
    return layout;
}

namespace {

// The ICC transform of an 8-bit sRGB image into `profile` (its bytes), computed into memory
// while the profile's temporary file exists. Fails on a profile lcms cannot use.
Image iccInto(VipsImage* srgb, const void* profile, size_t size, int depth) {
    // Named as every temporary file of Skivo's, so that no other Skivo takes it for abandoned.
    const QByteArray name = QFile::encodeName(owned::temporaryFile(QStringLiteral(".icc")));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const struct Removed {
        const QByteArray& name;
        bool made;
        ~Removed() {
            if (made)
                ::unlink(name.constData());
        }
    } removed{name, fd >= 0};
    const bool written = fd >= 0 && ::write(fd, profile, size) == ssize_t(size);
    if (fd >= 0)
        ::close(fd);
    if (!written)
        return Error{QStringLiteral("converting colours: couldn't write the photo's profile")};
    Image transformed = run("converting colours", [&](VipsImage** out) {
        return vips_icc_transform(srgb, out, name.constData(), "input_profile", "srgb", "embedded",
                                  FALSE, "depth", depth, nullptr);
    });
    if (!transformed)
        return transformed;
    return inMemory(transformed->get());
}

Image castTo(VipsImage* in, VipsBandFormat format) {
    if (in->BandFmt == format)
        return reference(in);
    return run("converting colours",
               [&](VipsImage** out) { return vips_cast(in, out, format, nullptr); });
}

} // namespace

Image srgbIntoSpaceOf(VipsImage* srgb, VipsImage* photo) {
    const Lock lock(vipsLock());
    const Layout layout = layoutOf(photo);
    const bool wide = layout.sampleBytes == 2;
    const int depth = wide ? 16 : 8;
    const int colourBands = layout.bands - (layout.alpha ? 1 : 0);
    Image converted = Error{};
    const void* profile = nullptr;
    size_t size = 0;
    if (vips_image_get_typeof(photo, VIPS_META_ICC_NAME) &&
        vips_image_get_blob(photo, VIPS_META_ICC_NAME, &profile, &size) == 0 && profile)
        converted = iccInto(srgb, profile, size, depth);
    else if (layout.colours == Colours::cmyk)
        converted = run("converting colours", [&](VipsImage** out) {
            return vips_icc_transform(srgb, out, "cmyk", "input_profile", "srgb", "embedded", FALSE,
                                      "depth", depth, nullptr);
        });
    // A profile lcms cannot use (its error already taken), or one of other colours than the
    // photo's: libvips' own conversion, as the working decode falls back to.
    if ((!converted || converted->get()->Bands != colourBands) && layout.colours != Colours::cmyk) {
        const VipsInterpretation target =
            layout.colours == Colours::grey
                ? (wide ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                : (wide ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
        converted = run("converting colours", [&](VipsImage** out) {
            return vips_colourspace(srgb, out, target, "source_space", VIPS_INTERPRETATION_sRGB,
                                    nullptr);
        });
    }
    if (!converted)
        return converted;
    if (converted->get()->Bands != colourBands)
        return Error{QStringLiteral("converting colours: the photo's profile has other colours")};
    return castTo(converted->get(), wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
}

Expected<Done> writeSamplesInto(VipsImage* in, void* dst, size_t size) {
    const Layout layout = layoutOf(in);
    const Shape shape = shapeOf(in);
    if (layout.sampleBytes == 0 || !dst ||
        size != size_t(shape.width) * size_t(shape.height) * size_t(shape.bands) *
                    size_t(layout.sampleBytes))
        return Error{QStringLiteral("writing pixels: size mismatch")};
    const Lock lock(vipsLock());
    const Image target = run("wrapping pixels", [&](VipsImage** out) {
        return made(out, vips_image_new_from_memory(dst, size, shape.width, shape.height,
                                                    shape.bands, in->BandFmt));
    });
    if (!target)
        return target.error();
    vips_error_clear();
    if (vips_image_write(in, target->get()) != 0 || errorBufferHasText())
        return failure("decoding pixels");
    return Done{};
}

Image fromSamplesCopy(const void* data, size_t size, int width, int height, int bands,
                      int sampleBytes) {
    ensureVipsStarted();
    if (sampleBytes != 1 && sampleBytes != 2)
        return Error{QStringLiteral("wrapping pixels: not 8 or 16 bits")};
    return run("wrapping pixels", [&](VipsImage** out) {
        return made(out, vips_image_new_from_memory_copy(data, size, width, height, bands,
                                                         sampleBytes == 2 ? VIPS_FORMAT_USHORT
                                                                          : VIPS_FORMAT_UCHAR));
    });
}

Image insert(VipsImage* main, VipsImage* sub, int x, int y) {
    return run("placing pixels",
               [&](VipsImage** out) { return vips_insert(main, sub, out, x, y, nullptr); });
}

// skivo-cli's folder batch.
QStringList fileSuffixes() {
    ensureVipsStarted();
    const Lock lock(vipsLock());
    QStringList suffixes;
    gchar** names = vips_foreign_get_suffixes();
    for (gchar** name = names; name && *name; ++name) {
        QString suffix = QString::fromUtf8(*name).toLower();
        if (suffix.startsWith(QLatin1Char('.')))
            suffix.remove(0, 1);
        if (!suffix.isEmpty() && !suffixes.contains(suffix))
            suffixes << suffix;
    }
    g_strfreev(names);
    vips_error_clear();
    return suffixes;
}

} // namespace vips

} // namespace skivo
