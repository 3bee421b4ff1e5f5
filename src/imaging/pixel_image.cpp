/*
 * Wraps PixelImage bytes as a QImage without copying them, and builds a PixelImage from packed
 * bytes. makeQImage passes a heap-allocated Storage to the QImage along with releaseStorage, so
 * the pixels live as long as the last QImage sharing them.
 */
#include "imaging/pixel_image.h"

#include <QColorSpace>
#include <climits>
#include <cstring>

namespace skivo {

const QColorSpace& sRGB() {
    static const QColorSpace space(QColorSpace::SRgb); // thread-safe one-time init
    return space;
}

namespace {

using Storage = std::shared_ptr<const std::vector<uint8_t>>;

// Qt calls this when the last copy of the wrapping QImage goes; deleting the holder drops its one
// reference to the bytes.
void releaseStorage(void* holder) {
    delete static_cast<Storage*>(holder);
}

} // namespace

QImage makeQImage(const PixelImage& image) {
    const uint8_t* bytes = image.data.data();
    // The limits on the sides come before the product: 4 * width * height then stays below 2^62
    // and cannot overflow int64_t.
    if (image.width < 1 || image.height < 1 || !bytes || image.width > INT_MAX / 4 ||
        image.height > INT_MAX || image.data.size() != size_t(4 * image.width * image.height))
        return QImage();
    // The QImage keeps the shared bytes alive; a later write to the PixelImage detaches
    // (the storage is then shared), so the QImage never sees it.
    auto* holder = new Storage(image.data.storage());
    QImage wrapped(bytes, int(image.width), int(image.height), qsizetype(4 * image.width),
                   QImage::Format_RGBX8888, releaseStorage, holder);
    // A null image has not taken over the holder, so it is freed here.
    if (wrapped.isNull()) {
        delete holder;
        return QImage();
    }
    wrapped.setColorSpace(sRGB());
    return wrapped;
}

PixelImage pixelImageFromPacked(const uint8_t* bytes, int64_t width, int64_t height, int bands) {
    const size_t pixels = size_t(width * height);
    PixelImage out{width, height, SharedBytes(4 * pixels, 255)};
    uint8_t* dst = out.data.mutableData();
    if (pixels == 0)
        return out;
    if (bands == 4) {
        std::memcpy(dst, bytes, 4 * pixels);
        for (size_t i = 0; i < pixels; ++i)
            dst[4 * i + 3] = 255;
    } else {
        // X already holds 255 from the fill above, so only three bytes per pixel are written.
        for (size_t i = 0; i < pixels; ++i) {
            dst[4 * i + 0] = bytes[3 * i + 0];
            dst[4 * i + 1] = bytes[3 * i + 1];
            dst[4 * i + 2] = bytes[3 * i + 2];
        }
    }
    return out;
}

} // namespace skivo
