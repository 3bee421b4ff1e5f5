/*
 * Builds test pictures in memory, filled or computed pixel by pixel, and encodes them into byte
 * arrays through QImageWriter.
 */
#include "test_photos.h"

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <cmath>

namespace skivo::test {

QImage makeFilled(int width, int height, QColor colour, QImage::Format format) {
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

QImage makePhoto(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Red runs from 0 at the left edge to 255 at the right; max() avoids a division by
            // zero when the picture is one pixel wide.
            const int r = (x * 255) / std::max(1, width - 1);
            const int g = (y * 255) / std::max(1, height - 1);
            // Stays between 27 and 227, so it needs no clamping.
            const int b = int(127 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07));
            row[x] = qRgb(r, g, b);
        }
    }
    return image;
}

QByteArray encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

} // namespace skivo::test
