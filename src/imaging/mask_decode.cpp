#include "imaging/mask_decode.h"

#include "imaging/source_decode.h"
#include "imaging/vips_wrap.h"

#include <algorithm>
#include <optional>

namespace skivo {
namespace {

// libvips computes the one-band pixels straight into the returned vector; nothing when the
// band could not be made or its decode fails.
std::optional<std::vector<uint8_t>> pixelsOf(const vips::Image& band) {
    if (!band)
        return std::nullopt;
    const vips::Shape shape = vips::shapeOf(band->get());
    std::vector<uint8_t> pixels(size_t(shape.width) * size_t(shape.height) * size_t(shape.bands));
    if (!vips::writeInto(band->get(), pixels.data(), pixels.size()))
        return std::nullopt;
    return pixels;
}

// The alpha channel when there is one that is not wholly opaque, else the grey level.
std::optional<std::vector<uint8_t>> coverageOf(VipsImage* in) {
    if (!vips::hasAlpha(in))
        return pixelsOf(vips::greyAsUchar(in));
    // The decode streams once; the alpha and perhaps the grey level both read it.
    const vips::Image pixels = vips::inMemory(in);
    if (!pixels)
        return std::nullopt;
    std::optional<std::vector<uint8_t>> alpha =
        pixelsOf(vips::bandAsUchar(pixels->get(), vips::shapeOf(in).bands - 1));
    // A wholly opaque alpha says nothing about where to erase: the grey level does.
    if (alpha && std::all_of(alpha->begin(), alpha->end(), [](uint8_t a) { return a == 255; }))
        return pixelsOf(vips::greyAsUchar(pixels->get()));
    return alpha;
}

} // namespace

Expected<Coverage> decodeCoverage(const ImageSource& source, int maxSide) {
    Expected<VipsImagePtr> decoded = decodeUpright(source, maxSide);
    if (!decoded)
        return decoded.error();
    const vips::Shape shape = vips::shapeOf(decoded->get());
    std::optional<std::vector<uint8_t>> coverage = coverageOf(decoded->get());
    if (shape.width < 1 || shape.height < 1 || !coverage ||
        coverage->size() != size_t(shape.width) * size_t(shape.height))
        return Error{kCouldntDecodeImage};
    return Coverage{shape.width, shape.height, std::move(*coverage)};
}

} // namespace skivo
