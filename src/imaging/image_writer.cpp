// Encoding through QImageWriter into memory and writing through QSaveFile.
#include "image_writer.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QSaveFile>

namespace skivo {

namespace {

// QImageWriter's name for the format; the switch lists every format, so the compiler warns
// about one added without a codec.
const char* codecName(ImageFormat format) {
    switch (format) {
    case ImageFormat::png:
        return "png";
    }
    return "png";
}

} // namespace

// Encoding in memory keeps file errors apart from the codec, which would otherwise print its
// own, and lets the file be opened only once there is something to write.
Expected<QByteArray> encodeImage(const QImage& image, ImageFormat format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !QImageWriter(&buffer, codecName(format)).write(image))
        return Error{QString::fromUtf8(kSavingFailed)};
    return bytes;
}

Expected<Done> writeImageFile(const QImage& image, const QString& path, ImageFormat format) {
    // QSaveFile writes beside the target and renames on commit; cancelling removes its
    // temporary file, so a failed save leaves the folder as it was.
    QSaveFile file(path);
    const auto failed = [&](const char* sentence) {
        return Error{
            QString::fromUtf8(sentence),
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString())};
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed(kCouldntCreatePng);
    Expected<QByteArray> bytes = encodeImage(image, format);
    if (!bytes) {
        file.cancelWriting();
        return bytes.error();
    }
    if (file.write(bytes.value()) != bytes->size()) {
        const Error error = failed(kSavingFailed);
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return failed(kSavingFailed);
    return Done{};
}

} // namespace skivo
