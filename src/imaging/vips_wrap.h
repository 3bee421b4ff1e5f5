#pragma once
// The one place where Skivo talks to libvips: an owning handle for VipsImage and an
// exception carrying libvips' error text. Callers outside the imaging library only see
// values (Expected) built from these.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

typedef struct _VipsImage VipsImage;

namespace skivo {

// A libvips failure, with a copy of the global error buffer (which is cleared).
class VipsError : public std::runtime_error {
  public:
    explicit VipsError(const std::string& context);
};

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

    // Throws VipsError(context) when `image` is null.
    static VipsImagePtr checked(VipsImage* image, const char* context);

  private:
    VipsImage* p_ = nullptr;
};

// Throws VipsError(context) unless a libvips call returned 0.
void vipsCheck(int result, const char* context);

// VIPS_INIT once for the process, untrusted loaders blocked, no operation cache, a few
// workers, libvips' warnings silenced.
void ensureVipsStarted();

// Frees libvips' buffers of the calling thread; for worker threads when their job ends.
void vipsThreadDone();

// Operations used by Skivo, each returning an owned image or throwing VipsError.
namespace vips {

// Whether libvips has a loader for this file / these bytes (no error is left behind).
bool hasFileLoader(const char* path);
bool hasBufferLoader(const void* data, size_t size);

struct Shape {
    int width = 0;
    int height = 0;
    int bands = 0;
    bool uchar = false;
};
Shape shapeOf(VipsImage* image);

VipsImagePtr fromMemory(const void* data, size_t size, int width, int height, int bands);
// Bicubic enlargement onto exactly width x height, pixel centres aligned (the whole source
// covers the whole destination); an axis that keeps its size is copied exactly.
VipsImagePtr bicubicOnto(VipsImage* in, int width, int height);
// Lanczos 3 shrinking of the columns by a factor of at least 1, pixel centres aligned.
VipsImagePtr reducev(VipsImage* in, double shrink);
// Each `factor` rows averaged into one (a box filter; leftover rows at the bottom dropped),
// computed into memory: the box reads its input line by line, and a later quarter turn
// would ask it for many thin strips, each repeating that work.
VipsImagePtr shrinkvInMemory(VipsImage* in, int factor);
// Each pixel repeated `xfac` times across and `yfac` times down.
VipsImagePtr zoom(VipsImage* in, int xfac, int yfac);
// Turned clockwise by `quarters` quarter turns (1 to 3).
VipsImagePtr rotateQuarters(VipsImage* in, int quarters);
// The rectangle of `width` x `height` pixels from (left, top); computing it asks its input
// for that rectangle only.
VipsImagePtr extractArea(VipsImage* in, int left, int top, int width, int height);
// Reads the header only: no pixels are decoded.
VipsImagePtr headerFromFile(const char* path);
VipsImagePtr headerFromBuffer(const void* data, size_t size);
// Page 0, orientation applied, longest side at most `size`, never enlarged, decode errors on
// truncated input. The buffer must outlive the image.
VipsImagePtr thumbnailFile(const char* path, int size);
VipsImagePtr thumbnailBuffer(const void* data, size_t size, int maxSide);
// Colours to 8-bit sRGB using an embedded profile when there is one, alpha flattened on
// white, 3 bands uchar.
VipsImagePtr toSrgb8(VipsImage* in);
// Computes the pixels straight into `dst`, which must hold exactly the image's
// width * height * bands bytes of 8-bit samples (no intermediate buffer); this is where
// lazy decode errors surface.
void writeInto(VipsImage* in, uint8_t* dst, size_t size);
// The image with one more band of constant 255 (the filler byte of a PixelImage).
VipsImagePtr withFiller(VipsImage* in);
// Whether libvips takes the last band for alpha.
bool hasAlpha(VipsImage* image);
// One band as 8 bits, 16-bit values scaled down rather than clipped.
VipsImagePtr bandAsUchar(VipsImage* in, int band);
// The grey level (luminance of a colour image) as one 8-bit band.
VipsImagePtr greyAsUchar(VipsImage* in);
// The image computed into memory, so that it can be read more than once.
VipsImagePtr inMemory(VipsImage* in);

} // namespace vips

} // namespace skivo
