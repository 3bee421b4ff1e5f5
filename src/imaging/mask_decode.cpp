#include "mask_decode.h"

#include "source_decode.h"
#include "vips_wrap.h"

#include <algorithm>

namespace skivo {
namespace {

std::vector<uint8_t> pixelsOf(VipsImage* image) {
    vips::VipsMemory memory = vips::writeToMemory(image);
    return std::vector<uint8_t>(memory.data.get(), memory.data.get() + memory.size);
}

} // namespace

Expected<std::vector<uint8_t>> decodeCoverage(const ImageSource& source, int64_t& width,
                                              int64_t& height, int maxSide) {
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
        width = w;
        height = h;
        return coverage;
    } catch (const VipsError&) {
        return Error{kCouldntDecodeImage};
    }
}

} // namespace skivo
