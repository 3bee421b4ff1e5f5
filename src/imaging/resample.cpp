#include "resample.h"

#include "vips_wrap.h"

#include <cstring>
#include <string>
namespace skivo {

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
    VipsImagePtr in = vips::fromMemory(src, srcSize, srcWidth, srcHeight, bands);
    VipsImagePtr out =
        vips::resize(in.get(), double(dstWidth) / srcWidth, double(dstHeight) / srcHeight);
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
