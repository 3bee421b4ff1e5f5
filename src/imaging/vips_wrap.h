#pragma once
// The one place where Skivo talks to libvips: an owning handle for VipsImage and the
// operations Skivo uses. Each operation returns its result or an Error whose text is the
// step that failed followed by libvips' own message; no exception leaves this file.
#include "base/expected.h"

#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <optional>

typedef struct _VipsImage VipsImage;

namespace skivo {

// Unique ownership of one VipsImage reference.
class VipsImagePtr {
  public:
    VipsImagePtr() = default;
    explicit VipsImagePtr(VipsImage* image) : p_(image) {}
    VipsImagePtr(VipsImagePtr&& other) noexcept : p_(other.release()) {}
    VipsImagePtr& operator=(VipsImagePtr&& other) noexcept;
    VipsImagePtr(const VipsImagePtr&) = delete;
    VipsImagePtr& operator=(const VipsImagePtr&) = delete;
    ~VipsImagePtr();

    VipsImage* get() const { return p_; }
    VipsImage* release() {
        VipsImage* p = p_;
        p_ = nullptr;
        return p;
    }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    VipsImage* p_ = nullptr;
};

// VIPS_INIT once for the process, untrusted loaders blocked, no operation cache, a few
// workers, libvips' warnings silenced.
void ensureVipsStarted();

// Frees libvips' buffers of the calling thread; for worker threads when their job ends.
void vipsThreadDone();

// Operations used by Skivo, each returning an owned image (never null) or the failure.
namespace vips {

using Image = Expected<VipsImagePtr>;

// Whether libvips has a loader for these bytes (no error is left behind).
bool hasBufferLoader(const void* data, size_t size);

// Asks every computation that reads `image` (a save at work) to stop: it then fails. Any
// thread.
void stopComputing(VipsImage* image);

struct Shape {
    int width = 0;
    int height = 0;
    int bands = 0;
    bool uchar = false;
};
Shape shapeOf(VipsImage* image);
// The libvips loader that read the image ("jpegload", "gifload", ...; no "_buffer"), or empty.
QString loaderOf(VipsImage* image);

Image fromMemory(const void* data, size_t size, int width, int height, int bands);
// Bicubic enlargement onto exactly width x height, pixel centres aligned (the whole source
// covers the whole destination); an axis that keeps its size is copied exactly.
Image bicubicOnto(VipsImage* in, int width, int height);
// Lanczos 3 shrinking of the columns by a factor of at least 1, pixel centres aligned.
Image reducev(VipsImage* in, double shrink);
// Each `factor` rows averaged into one (a box filter; leftover rows at the bottom dropped),
// computed into memory: the box reads its input line by line, and a later quarter turn
// would ask it for many thin strips, each repeating that work.
Image shrinkvInMemory(VipsImage* in, int factor);
// Each pixel repeated `xfac` times across and `yfac` times down.
Image zoom(VipsImage* in, int xfac, int yfac);
// Turned clockwise by `quarters` quarter turns (1 to 3).
Image rotateQuarters(VipsImage* in, int quarters);
// The rectangle of `width` x `height` pixels from (left, top); computing it asks its input
// for that rectangle only.
Image extractArea(VipsImage* in, int left, int top, int width, int height);
// Reads the header only: no pixels are decoded.
Image headerFromBuffer(const void* data, size_t size);
// Page 0, orientation applied, longest side at most `size`, never enlarged, decode errors on
// truncated input. The buffer must outlive the image.
Image thumbnailBuffer(const void* data, size_t size, int maxSide);
// Colours to 8-bit sRGB using an embedded profile when there is one, alpha flattened on
// white, 3 bands uchar.
Image toSrgb8(VipsImage* in);
// Computes the pixels straight into `dst`, which must hold exactly the image's
// width * height * bands bytes of 8-bit samples (no intermediate buffer); this is where
// lazy decode errors surface.
Expected<Done> writeInto(VipsImage* in, uint8_t* dst, size_t size);
// The image with one more band of constant 255 (the filler byte of a PixelImage).
Image withFiller(VipsImage* in);
// Whether libvips takes the last band for alpha.
bool hasAlpha(VipsImage* image);
// One band as 8 bits, 16-bit values scaled down rather than clipped.
Image bandAsUchar(VipsImage* in, int band);
// The grey level (luminance of a colour image) as one 8-bit band.
Image greyAsUchar(VipsImage* in);
// The image computed into memory, so that it can be read more than once.
Image inMemory(VipsImage* in);

// Writing a full-size photo: conversions that a format needs, the metadata of an upright
// export, and the encoders, each writing the file at `path` (created or truncated).
namespace photo {

enum class Colour { grey, rgb, cmyk };
// How the photo's bands are read: grey (1 band, or 2 with alpha), RGB (3, or 4 with alpha) or
// CMYK (4, by its interpretation).
Colour colourOf(VipsImage* image);
bool hasAlpha(VipsImage* image);
bool isSixteenBit(VipsImage* image);
// Alpha composited on white in the photo's own colour space and depth; the alpha band goes.
Image flattenOnWhite(VipsImage* in);
// 16-bit samples scaled to 8 bits (the top byte of each); 8-bit ones copied.
Image toEightBits(VipsImage* in);
// Grey as R = G = B, alpha kept; a grey profile is dropped (it does not describe RGB).
Image greyToRgb(VipsImage* in);
// CMYK to sRGB through its embedded profile (a generic CMYK one when none), depth kept,
// carrying the sRGB profile.
Image cmykToSrgb(VipsImage* in);
// The photo carrying only what libvips writes of its metadata for Skivo: the ICC profile and
// the resolution. A profile that does not describe the pixels (one lcms can't read, or of
// another colour space than theirs) is dropped, and an RGB photo without one then gets
// libvips' sRGB one, unless `srgbWhenNone` is false. The EXIF, XMP, IPTC and Photoshop
// fields, orientation, the EXIF thumbnail and PNG text chunks holding metadata are removed:
// exiv2 writes what an export keeps of them.
Image profileOnly(VipsImage* in, bool srgbWhenNone = true);
// The ICC profile the photo carries, or empty.
QByteArray profileOf(VipsImage* in);

Expected<Done> savePng(VipsImage* in, const QString& path);
Expected<Done> saveJpeg(VipsImage* in, const QString& path, int quality);
Expected<Done> saveWebp(VipsImage* in, const QString& path, int quality);
// The resolution a TIFF states, in pixels per inch or per centimetre.
struct Resolution {
    double x = 0, y = 0;
    bool inches = true;
};
// Lossless: deflate with a horizontal predictor; with `resolution` when given, else the
// photo's own (per centimetre).
Expected<Done> saveTiff(VipsImage* in, const QString& path,
                        std::optional<Resolution> resolution = std::nullopt);

} // namespace photo

// The photo at full size.

// The image's EXIF orientation, 1 (upright) to 8; 1 when it has none.
int orientationOf(VipsImage* image);
// Whether the image's orientation tag turns it a quarter (its upright width is its height).
bool orientationSwaps(VipsImage* image);
// Page 0 at full size in its own bands, depth and colour space, decode errors on truncated
// input; `sequential` when it is read once from top to bottom. The image keeps its own
// reference to the bytes.
Image loadPage0(const QByteArray& bytes, bool sequential);
// Turned upright by its orientation tag (the tag is then removed); a reference to the image
// itself when it is upright already.
Image upright(VipsImage* in);

// The colours of a photo as Skivo renders it at full size.
enum class Colours { grey, rgb, cmyk, unsupported };
struct Layout {
    int bands = 0;       // with alpha
    bool alpha = false;  // the last band
    int sampleBytes = 0; // 1 or 2; 0 for any other sample format
    Colours colours = Colours::unsupported;
};
Layout layoutOf(VipsImage* image);
// An 8-bit sRGB image with three bands converted into the colour space and depth of `photo`
// (its colour bands only; `photo` has a supported layout): through the photo's embedded ICC
// profile when it has a usable one (libvips' CMYK profile for CMYK without one), else by
// libvips' own colourspace conversion, which widens 8 bits to 16 by shifting with the low
// bit repeated (0 -> 0, 255 -> 65535). The samples come out in the photo's format.
Image srgbIntoSpaceOf(VipsImage* srgb, VipsImage* photo);
// Computes the pixels into `dst`, which must hold exactly width * height * bands samples of
// the image's format, 8 or 16 bits (no intermediate buffer).
Expected<Done> writeSamplesInto(VipsImage* in, void* dst, size_t size);
// A copy of width x height x bands samples of 1 or 2 bytes each.
Image fromSamplesCopy(const void* data, size_t size, int width, int height, int bands,
                      int sampleBytes);
// `sub` placed over `main` with its top-left at (x, y), computed lazily; the result carries
// main's format and metadata.
Image insert(VipsImage* main, VipsImage* sub, int x, int y);

// skivo-cli's folder batch.
// The file suffixes libvips knows (lower case, without the dot, each once), by which the
// batch tells image files from others in a folder.
QStringList fileSuffixes();

} // namespace vips

} // namespace skivo
