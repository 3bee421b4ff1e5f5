#include "mask_decode.h"

#include "source_decode.h"
#include "vips_wrap.h"

#include <algorithm>

namespace skivo {
namespace {

// libvips computes the one-band pixels straight into the returned vector.
std::vector<uint8_t> pixelsOf(VipsImage* image) {
    const vips::Shape shape = vips::shapeOf(image);
    std::vector<uint8_t> pixels(size_t(shape.width) * size_t(shape.height) * size_t(shape.bands));
    vips::writeInto(image, pixels.data(), pixels.size());
    return pixels;
}

} // namespace

Expected<Coverage> decodeCoverage(const ImageSource& source, int maxSide) {
    Expected<VipsImagePtr> decoded = decodeUpright(source, maxSide);
    if (!decoded)
        return decoded.error();
    try {
        VipsImage* in = decoded->get();
        const vips::Shape shape = vips::shapeOf(in);
        const int w = shape.width;
        const int h = shape.height;
        const size_t count = size_t(w) * size_t(h);
        std::vector<uint8_t> coverage;
        if (vips::hasAlpha(in)) {
            // The decode streams once; the alpha and perhaps the grey level both read it.
            const VipsImagePtr pixels = vips::inMemory(in);
            in = pixels.get();
            coverage = pixelsOf(vips::bandAsUchar(in, shape.bands - 1).get());
            // A wholly opaque alpha says nothing about where to erase: the grey level does.
            if (coverage.size() == count &&
                std::all_of(coverage.begin(), coverage.end(), [](uint8_t a) { return a == 255; }))
                coverage = pixelsOf(vips::greyAsUchar(in).get());
        } else {
            coverage = pixelsOf(vips::greyAsUchar(in).get());
        }
        if (w < 1 || h < 1 || coverage.size() != count)
            return Error{kCouldntDecodeImage};
        return Coverage{w, h, std::move(coverage)};
    } catch (const VipsError&) {
        return Error{kCouldntDecodeImage};
    }
}

} // namespace skivo
