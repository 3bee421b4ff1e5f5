#include "resample.h"

#include "vips_wrap.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace skivo {

namespace {

// Enlarging one axis by at most twice as libvips' fast Lanczos 3 reduction: each pixel
// repeated `repeat` times, then shrunk by between 4/3 and 2, so the kernel spans several
// repeated pixels and smooths them. Pixel centres stay aligned, and it costs about half of
// libvips' bicubic affine. Beyond twice the size the repeats would show as blocks.
constexpr double kMostRepeatedEnlargement = 2.0;

int repeatFor(double factor) {
    return int(std::ceil(factor * 4.0 / 3.0));
}

VipsImagePtr enlargeAcross(VipsImage* in, int from, int to) {
    const int repeat = repeatFor(double(to) / from);
    VipsImagePtr repeated = vips::zoom(in, repeat, 1);
    return vips::reduceh(repeated.get(), double(repeat) * from / to);
}

VipsImagePtr enlargeDown(VipsImage* in, int from, int to) {
    const int repeat = repeatFor(double(to) / from);
    VipsImagePtr repeated = vips::zoom(in, 1, repeat);
    return vips::reducev(repeated.get(), double(repeat) * from / to);
}

VipsImagePtr resampled(VipsImage* in, int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
    // Shrinking first, so that what follows runs on fewer pixels. vips_resize shrinks with
    // Lanczos 3 (box-shrinking first for large factors); an axis at scale 1 is kept.
    VipsImagePtr image;
    if (dstWidth < srcWidth || dstHeight < srcHeight) {
        image = vips::resize(in, std::min(1.0, double(dstWidth) / srcWidth),
                             std::min(1.0, double(dstHeight) / srcHeight));
        const vips::Shape shrunk = vips::shapeOf(image.get());
        srcWidth = shrunk.width;
        srcHeight = shrunk.height;
        if (dstWidth <= srcWidth && dstHeight <= srcHeight)
            return image;
        in = image.get();
    }
    if (dstWidth > kMostRepeatedEnlargement * srcWidth ||
        dstHeight > kMostRepeatedEnlargement * srcHeight)
        return vips::bicubicOnto(in, dstWidth, dstHeight);
    // libvips' horizontal pass is scalar and its vertical one vectorised: the horizontal
    // pass goes first, on the fewer rows.
    if (dstWidth > srcWidth) {
        image = enlargeAcross(in, srcWidth, dstWidth);
        in = image.get();
    }
    if (dstHeight > srcHeight)
        image = enlargeDown(in, srcHeight, dstHeight);
    return image;
}

} // namespace

std::vector<uint8_t> resampleBands(const uint8_t* src, int srcWidth, int srcHeight, int bands,
                                   int dstWidth, int dstHeight) {
    if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1 ||
        (bands != 1 && bands != 4))
        throw VipsError("resampling: bad sizes");
    const size_t srcSize = size_t(srcWidth) * size_t(srcHeight) * size_t(bands);
    const size_t dstSize = size_t(dstWidth) * size_t(dstHeight) * size_t(bands);
    if (srcWidth == dstWidth && srcHeight == dstHeight)
        return std::vector<uint8_t>(src, src + srcSize);

    // A memory image is MULTIBAND: no band counts as alpha, so nothing is premultiplied.
    // The pixels are wrapped, not copied, and the result is computed straight into `pixels`.
    VipsImagePtr in = vips::fromMemory(src, srcSize, srcWidth, srcHeight, bands);
    VipsImagePtr out = resampled(in.get(), srcWidth, srcHeight, dstWidth, dstHeight);
    const vips::Shape shape = vips::shapeOf(out.get());
    if (shape.width != dstWidth || shape.height != dstHeight || shape.bands != bands ||
        !shape.uchar)
        throw VipsError("resampling to " + std::to_string(dstWidth) + "x" +
                        std::to_string(dstHeight) + " gave another size");

    std::vector<uint8_t> pixels(dstSize);
    vips::writeInto(out.get(), pixels.data(), dstSize);
    return pixels;
}

} // namespace skivo
