#pragma once
// Pictures made in memory for the tests.
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace skivo::test {

// One colour everywhere.
QImage makeFilled(int width, int height, QColor colour,
                  QImage::Format format = QImage::Format_RGB32);
// A photo-like picture: smooth gradients plus a little texture, so every pixel differs.
QImage makePhoto(int width, int height);
// The image encoded in `format` ("png", "jpg").
QByteArray encode(const QImage& image, const char* format);

} // namespace skivo::test
