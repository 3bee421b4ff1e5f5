#include "imaging/resample.h"

#include "imaging/vips_wrap.h"

#include <algorithm>
#include <cmath>

namespace skivo {

namespace {

// libvips' vertical Lanczos pass is vectorised; its horizontal one is scalar and several
// times slower per pixel, and its bicubic affine slower still. So both axes are resampled
// as columns: the rows after a quarter turn, which a turn back undoes. The two turns cost
// less than one horizontal pass.

// Enlarging by up to twice: each row repeated, then shrunk with Lanczos 3 by between 4/3 and
// 2, so the kernel spans several repeated rows and smooths them; pixel centres stay aligned.
// Beyond twice the repeats would show as bands, and a centred bicubic takes over.
constexpr double kMostRepeatedEnlargement = 2.0;

vips::Image resampleColumns(VipsImage* in, int width, int from, int to) {
    if (to < from) {
        // Lanczos 3; from four times the size on, a box shrink by a whole factor first
        // leaves two to four times to the kernel: libvips' fixed-point Lanczos masks lose
        // precision when they grow wide.
        const int box = int(double(from) / to / 2.0);
        if (box < 2)
            return vips::reducev(in, double(from) / to);
        const vips::Image boxed = vips::shrinkvInMemory(in, box);
        if (!boxed)
            return boxed.error();
        return vips::reducev(boxed->get(), double(vips::shapeOf(boxed->get()).height) / to);
    }
    const double factor = double(to) / from;
    if (factor > kMostRepeatedEnlargement)
        return vips::bicubicOnto(in, width, to);
    const int repeat = int(std::ceil(factor * 4.0 / 3.0));
    const vips::Image repeated = vips::zoom(in, 1, repeat);
    if (!repeated)
        return repeated.error();
    return vips::reducev(repeated->get(), double(repeat) * from / to);
}

vips::Image resampleRows(VipsImage* in, int height, int from, int to) {
    const vips::Image turned = vips::rotateQuarters(in, 1);
    if (!turned)
        return turned.error();
    const vips::Image resampled = resampleColumns(turned->get(), height, from, to);
    if (!resampled)
        return resampled.error();
    return vips::rotateQuarters(resampled->get(), 3);
}

// Only called when at least one axis changes size.
vips::Image resampled(VipsImage* in, int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
    // The axis that loses pixels goes first, so the rest (and the turns) work on fewer.
    if (dstHeight == srcHeight)
        return resampleRows(in, srcHeight, srcWidth, dstWidth);
    if (dstWidth == srcWidth)
        return resampleColumns(in, srcWidth, srcHeight, dstHeight);
    if (dstHeight < srcHeight) {
        const vips::Image columns = resampleColumns(in, srcWidth, srcHeight, dstHeight);
        if (!columns)
            return columns.error();
        return resampleRows(columns->get(), dstHeight, srcWidth, dstWidth);
    }
    const vips::Image rows = resampleRows(in, srcHeight, srcWidth, dstWidth);
    if (!rows)
        return rows.error();
    return resampleColumns(rows->get(), dstWidth, srcHeight, dstHeight);
}

// Both sizes at least 1 x 1, and one or four bands.
bool validSizes(int srcWidth, int srcHeight, int bands, int dstWidth, int dstHeight) {
    return srcWidth >= 1 && srcHeight >= 1 && dstWidth >= 1 && dstHeight >= 1 &&
           (bands == 1 || bands == 4);
}

// The rectangle `area` of a packed image `width` pixels wide, copied out.
std::vector<uint8_t> copyArea(const uint8_t* src, int width, int bands, const QRect& area) {
    const size_t line = size_t(area.width()) * size_t(bands);
    std::vector<uint8_t> pixels(line * size_t(area.height()));
    for (int y = 0; y < area.height(); ++y) {
        const size_t from = (size_t(area.y() + y) * size_t(width) + size_t(area.x())) * bands;
        std::copy_n(src + from, line, pixels.data() + size_t(y) * line);
    }
    return pixels;
}

Expected<std::vector<uint8_t>> failed() {
    return Error{QStringLiteral("Couldn't resample the picture.")};
}

} // namespace

Expected<std::vector<uint8_t>> resampleBands(const uint8_t* src, int srcWidth, int srcHeight,
                                             int bands, int dstWidth, int dstHeight) {
    return resampleBandsArea(src, srcWidth, srcHeight, bands, dstWidth, dstHeight,
                             QRect(0, 0, dstWidth, dstHeight));
}

Expected<std::vector<uint8_t>> resampleBandsArea(const uint8_t* src, int srcWidth, int srcHeight,
                                                 int bands, int dstWidth, int dstHeight,
                                                 const QRect& area) {
    if (!validSizes(srcWidth, srcHeight, bands, dstWidth, dstHeight) || area.isEmpty() ||
        !QRect(0, 0, dstWidth, dstHeight).contains(area))
        return failed();
    if (srcWidth == dstWidth && srcHeight == dstHeight)
        return copyArea(src, srcWidth, bands, area);

    const size_t srcSize = size_t(srcWidth) * size_t(srcHeight) * size_t(bands);
    const size_t areaSize = size_t(area.width()) * size_t(area.height()) * size_t(bands);
    // A memory image is MULTIBAND: no band counts as alpha, so nothing is premultiplied.
    // The pixels are wrapped, not copied. libvips computes on demand, region by region,
    // each output pixel from its own position alone: cutting the area out of the lazy
    // result computes only what the area reads, with the bytes of the whole result.
    const vips::Image in = vips::fromMemory(src, srcSize, srcWidth, srcHeight, bands);
    if (!in)
        return failed();
    vips::Image whole = resampled(in->get(), srcWidth, srcHeight, dstWidth, dstHeight);
    if (!whole)
        return failed();
    const vips::Shape shape = vips::shapeOf(whole->get());
    if (shape.width != dstWidth || shape.height != dstHeight || shape.bands != bands ||
        !shape.uchar)
        return failed();
    const vips::Image cut =
        area.size() == QSize(dstWidth, dstHeight)
            ? std::move(whole)
            : vips::extractArea(whole->get(), area.x(), area.y(), area.width(), area.height());
    if (!cut)
        return failed();
    std::vector<uint8_t> pixels(areaSize);
    if (!vips::writeInto(cut->get(), pixels.data(), areaSize))
        return failed();
    return pixels;
}

} // namespace skivo
