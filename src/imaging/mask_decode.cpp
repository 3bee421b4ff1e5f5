// clang-format off
// libvips first: glib names a member `signals`, which Qt's headers define as a macro.
#include <vips/vips.h>
// clang-format on

#include "mask_decode.h"

#include "vips_wrap.h"

#include <QFile>
#include <algorithm>

namespace skivo {
namespace {

// `out` must be read after the call that fills it, hence the separate result argument.
VipsImagePtr owned(int result, VipsImage* out, const char* context) {
    VipsImagePtr image(out);
    if (result != 0 || !out)
        throw VipsError(context);
    return image;
}

// One band as 8 bits, 16-bit values scaled down rather than clipped.
VipsImagePtr band8(VipsImage* in, int band) {
    VipsImage* out = nullptr;
    const int extracted = vips_extract_band(in, &out, band, nullptr);
    VipsImagePtr one = owned(extracted, out, "extracting a band");
    VipsImage* cast = nullptr;
    const int casted = vips_cast(one.get(), &cast, VIPS_FORMAT_UCHAR, "shift", TRUE, nullptr);
    return owned(casted, cast, "casting to 8 bits");
}

VipsImagePtr greyLevel(VipsImage* in) {
    VipsImage* out = nullptr;
    const int converted = vips_colourspace(in, &out, VIPS_INTERPRETATION_B_W, nullptr);
    VipsImagePtr grey = owned(converted, out, "converting to grey");
    return band8(grey.get(), 0);
}

std::vector<uint8_t> pixelsOf(VipsImage* image) {
    vips::VipsMemory memory = vips::writeToMemory(image);
    return std::vector<uint8_t>(memory.data.get(), memory.data.get() + memory.size);
}

} // namespace

Expected<std::vector<uint8_t>> decodeCoverage(const ImageSource& source, int64_t& width,
                                              int64_t& height, int maxSide) {
    const QByteArray native = source.isFile() ? QFile::encodeName(source.path()) : QByteArray();
    const QByteArray& bytes = source.bytes(); // alive for the whole decode
    int side = 0;
    try {
        VipsImagePtr header = source.isFile()
                                  ? vips::headerFromFile(native.constData())
                                  : vips::headerFromBuffer(bytes.constData(), size_t(bytes.size()));
        const vips::Shape shape = vips::shapeOf(header.get());
        if (shape.width < 1 || shape.height < 1)
            return Error{kCouldntReadImage};
        side = std::min(std::max(shape.width, shape.height), maxSide);
    } catch (const VipsError&) {
        return Error{kCouldntReadImage};
    }
    if (side < 1)
        return Error{kCouldntDecodeImage};

    try {
        VipsImagePtr decoded =
            source.isFile() ? vips::thumbnailFile(native.constData(), side)
                            : vips::thumbnailBuffer(bytes.constData(), size_t(bytes.size()), side);
        VipsImage* in = decoded.get();
        const int w = vips_image_get_width(in);
        const int h = vips_image_get_height(in);
        const size_t count = size_t(w) * size_t(h);
        std::vector<uint8_t> coverage;
        if (vips_image_hasalpha(in)) {
            coverage = pixelsOf(band8(in, in->Bands - 1).get());
            // A wholly opaque alpha says nothing about where to erase: the grey level does.
            if (coverage.size() == count &&
                std::all_of(coverage.begin(), coverage.end(), [](uint8_t a) { return a == 255; }))
                coverage = pixelsOf(greyLevel(in).get());
        } else {
            coverage = pixelsOf(greyLevel(in).get());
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
