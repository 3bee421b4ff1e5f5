#pragma once
// The one way Skivo writes a picture out, for the window (save, clipboard) and skivo-cli:
// encoding to bytes in memory, and writing a file so that a failure never damages what was
// at the target before. Only PNG today; the format is a parameter so that others can join.
//
//     if (Expected<Done> saved = writeImageFile(picture, path); !saved)
//         show(saved.error().message);
#include "expected.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace skivo {

inline const char* const kCouldntCreatePng = "Couldn't create the PNG file.";
inline const char* const kSavingFailed = "Saving failed.";

enum class ImageFormat { png };

// The picture as the bytes of one file of `format` (PNG: 8-bit RGB, opaque unless the image
// has alpha). Error: kSavingFailed when the codec refuses it.
Expected<QByteArray> encodeImage(const QImage& image, ImageFormat format = ImageFormat::png);

// Writes the encoded picture to `path` through a temporary file beside it that replaces the
// target only once complete. Errors: kCouldntCreatePng when the file cannot be created there,
// kSavingFailed when encoding or writing does not complete; the target is then untouched.
// File errors carry the path and the system's reason as their detail. Any thread.
Expected<Done> writeImageFile(const QImage& image, const QString& path,
                              ImageFormat format = ImageFormat::png);

} // namespace skivo
