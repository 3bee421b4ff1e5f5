#pragma once
// Pictures made in memory for the tests.
#include <QByteArray>
#include <QImage>

namespace skivo::test {

// A photo-like picture: smooth gradients plus a little texture, so every pixel differs.
QImage makePhoto(int width, int height);
// The image encoded in `format` ("png", "jpg").
QByteArray encode(const QImage& image, const char* format);

} // namespace skivo::test
