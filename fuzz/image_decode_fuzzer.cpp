// Photos and masks decoded from bytes, as a drop or the clipboard hands them to Skivo.
#include "imaging/image_source.h"
#include "imaging/mask_decode.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

// A small side keeps each input quick; the header checks and the loaders are the app's own.
constexpr int kFuzzSide = 256;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    skivo::initImaging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<skivo::ImageSource> source = skivo::ImageSource::fromBytes(bytes);
    if (!source)
        return 0;
    // What the editor relies on: a capped, non-empty picture of exactly 4 bytes per pixel,
    // and one coverage byte per mask pixel.
    if (skivo::Expected<skivo::PixelImage> photo = skivo::decodeImage(*source, kFuzzSide)) {
        if (photo->width < 1 || photo->height < 1 || photo->width > kFuzzSide ||
            photo->height > kFuzzSide ||
            photo->data.size() != static_cast<size_t>(4 * photo->width * photo->height))
            __builtin_trap();
    }
    if (skivo::Expected<skivo::Coverage> mask = skivo::decodeCoverage(*source, kFuzzSide)) {
        if (mask->width < 1 || mask->height < 1 || mask->width > kFuzzSide ||
            mask->height > kFuzzSide ||
            static_cast<int64_t>(mask->bytes.size()) != mask->width * mask->height)
            __builtin_trap();
    }
    return 0;
}
