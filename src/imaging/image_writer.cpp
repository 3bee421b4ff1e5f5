// The working picture: encoded through QImageWriter into memory and written through
// QSaveFile. The full-size photo: prepared for its format and encoded by libvips straight
// into a temporary file beside the target, which is renamed over it once complete.
#include "imaging/image_writer.h"

#include "imaging/disk_messages.h"
#include "imaging/exiv2_wrap.h"
#include "imaging/jpeg_extended_xmp.h"
#include "imaging/owned_names.h"
#include "imaging/partial_files.h"
#include "imaging/png_chunks.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skivo {

QString couldntWriteMessage(const QString& path, const QString& reason) {
    return QStringLiteral("Couldn't write %1: %2.").arg(QDir::toNativeSeparators(path), reason);
}

QString couldntEncodeMessage(const QString& path, ImageFormat format, const QString& reason) {
    return QStringLiteral("Couldn't write %1 as %2: %3.")
        .arg(QDir::toNativeSeparators(path), formatName(format), reason);
}

std::optional<int> largestSide(ImageFormat format) {
    return factsOf(format).largestSide;
}

// Encoding in memory keeps file errors apart from the codec, which would otherwise print its
// own, and lets the file be opened only once there is something to write.
Expected<QByteArray> encodeImage(const QImage& image, ImageFormat format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !QImageWriter(&buffer, factsOf(format).qtCodec).write(image))
        return Error{QString::fromUtf8(kSavingFailed)};
    return bytes;
}

Expected<Done> writeImageFile(const QImage& image, const QString& path, ImageFormat format) {
    // QSaveFile writes beside the target and renames on commit; cancelling removes its
    // temporary file, so a failed save leaves the folder as it was.
    QSaveFile file(path);
    qint64 needed = 0; // the encoded file's size, once known
    const auto failed = [&](const char* sentence) {
        const QString native = QDir::toNativeSeparators(path);
        // QSaveFile tells a full disk as "Unknown error"; a file that no longer fits on its
        // disk says so in the words of every writer.
        const QStorageInfo disk(QFileInfo(path).absolutePath());
        if (needed > 0 && disk.isValid() && disk.bytesAvailable() < needed)
            return Error{noSpaceMessage(native),
                         QStringLiteral("%1: %2").arg(native, qt_error_string(ENOSPC))};
        return Error{QString::fromUtf8(sentence),
                     QStringLiteral("%1: %2").arg(native, file.errorString())};
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed(kCouldntCreatePng);
    Expected<QByteArray> bytes = encodeImage(image, format);
    if (!bytes) {
        file.cancelWriting();
        return bytes.error();
    }
    needed = bytes->size();
    if (file.write(bytes.value()) != bytes->size()) {
        const Error error = failed(kSavingFailed);
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return failed(kSavingFailed);
    return Done{};
}

namespace {

// An export still at work when Skivo quits is given up, its partial file removed.
const QString kClosingMessage = QStringLiteral("Skivo is closing; the export was not finished.");

// The photo as the format can hold it (see writePhotoFile), carrying its profile alone: the
// rest of its metadata is written by exiv2 once the pixels are in the file.
vips::Image preparedFor(VipsImage* photo, ImageFormat format, const PhotoMetadata& metadata) {
    namespace p = vips::photo;
    // A PNG's colour chunks say what its numbers mean where there is no profile; an export to
    // PNG carries them, and an sRGB profile would overrule them.
    const bool srgbWhenNone = !(format == ImageFormat::png && metadata.hasPngColour());
    vips::Image image = p::profileOnly(photo, srgbWhenNone);
    const auto then = [&](vips::Image (*step)(VipsImage*)) {
        if (image)
            image = step(image->get());
    };
    const p::Colour colour = p::colourOf(photo);
    switch (format) {
    case ImageFormat::png:
        if (colour == p::Colour::cmyk)
            then(p::cmykToSrgb);
        break;
    case ImageFormat::jpeg:
        then(p::flattenOnWhite);
        then(p::toEightBits);
        break;
    case ImageFormat::webp:
        if (colour == p::Colour::cmyk)
            then(p::cmykToSrgb);
        if (colour == p::Colour::grey)
            then(p::greyToRgb);
        then(p::toEightBits);
        break;
    case ImageFormat::tiff:
        break;
    }
    // A conversion may have dropped a profile that no longer fits; the sRGB one replaces it.
    if (image)
        image = p::profileOnly(image->get(), srgbWhenNone);
    return image;
}

// The kept metadata written into the file libvips made (exiv2, and for PNG the chunks exiv2
// cannot write). The profile libvips was given is checked for: a PNG saver refuses some
// (libpng takes a profile whose PCS illuminant is not D50 for a broken one) and leaves it out
// without an error, and exiv2 then writes the same bytes.
Expected<Done> writeMetadataInto(const QString& file, VipsImage* image, ImageFormat format,
                                 const PhotoMetadata& metadata) {
    const vips::Shape shape = vips::shapeOf(image);
    exiv2::Target target;
    target.width = shape.width;
    target.height = shape.height;
    target.profile = vips::photo::profileOf(image);
    target.exif = format != ImageFormat::png;
    target.iptcInXmp = format == ImageFormat::webp;
    target.pixelDimensions = format != ImageFormat::tiff;
    if (format == ImageFormat::jpeg) {
        target.maxXmp = 65502; // one APP1 segment: 65533 bytes less XMP's namespace name
        target.extendedXmp = true;
    }
    const Expected<QByteArray> extension = exiv2::writeInto(file, metadata.kept, target);
    if (!extension)
        return extension.error();
    if (const int error = insertExtendedXmp(file, extension.value()); error)
        return Error{QString(), qt_error_string(error)};
    if (format != ImageFormat::png)
        return Done{};
    QList<QByteArray> chunks;
    if (const QByteArray exif = exiv2::exifForSize(metadata.kept.exif, shape.width, shape.height);
        !exif.isEmpty())
        chunks << pngChunk("eXIf", exif);
    if (target.profile.isEmpty())
        chunks += metadata.pngColourChunks;
    if (const int error = insertBeforePixels(file, chunks); error)
        return Error{QString(), qt_error_string(error)};
    return Done{};
}

Expected<Done> encodeInto(VipsImage* image, const QString& file, const ExportOptions& options,
                          const PhotoMetadata& metadata) {
    switch (options.format) {
    case ImageFormat::png:
        return vips::photo::savePng(image, file);
    case ImageFormat::jpeg:
        return vips::photo::saveJpeg(image, file, options.quality);
    case ImageFormat::webp:
        return vips::photo::saveWebp(image, file, options.quality);
    case ImageFormat::tiff:
        // A TIFF's resolution is its own tag, which exiv2 leaves as the saver wrote it: the
        // saver writes the one the EXIF states.
        if (const std::optional<exiv2::Resolution> stated = exiv2::resolutionOf(metadata.kept.exif))
            return vips::photo::saveTiff(
                image, file, vips::photo::Resolution{stated->x, stated->y, stated->inches});
        return vips::photo::saveTiff(image, file);
    }
    return Error{QStringLiteral("no such format")};
}

// libvips' words for a refusal, as the end of Skivo's sentence: its first line, without the
// stop ("webpsave: image too large" -> "the encoder said \"webpsave: image too large\"").
QString encoderReason(const QString& libvips) {
    QString line = libvips.section(QLatin1Char('\n'), 0, 0).trimmed();
    while (line.endsWith(QLatin1Char('.')))
        line.chop(1);
    if (line.isEmpty())
        return QStringLiteral("the encoder refused it");
    return QStringLiteral("the encoder said \"%1\"").arg(line);
}

// The reason a system call failed, from errno.
QString systemReason(int error) {
    return qt_error_string(error);
}

// A failure of the file system: the full disk in Skivo's words, anything else with the
// system's reason.
Error fileError(const QString& path, int error) {
    if (error == ENOSPC)
        return Error{noSpaceMessage(QDir::toNativeSeparators(path))};
    return Error{couldntWriteMessage(path, systemReason(error))};
}

// Whether the disk holding `file` is full: libvips reports the write's error only as text,
// and after a short write the disk has not a block left.
bool diskIsFull(const QString& file, const QString& libvipsReason) {
    if (libvipsReason.contains(systemReason(ENOSPC)))
        return true;
    const QStorageInfo storage(QFileInfo(file).absolutePath());
    return storage.isValid() && storage.bytesAvailable() < qMax(storage.blockSize(), 1);
}

// The file a path finally names, through every link of a chain (a.jpg -> b.jpg -> real.jpg
// gives real.jpg), whether it exists yet or not, so that the rename replaces it and leaves
// the links as they are.
Expected<QString> finalTarget(const QString& path) {
    QString current = QFileInfo(path).absoluteFilePath();
    for (int links = 0; links < 40; ++links) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        char link[4096];
        const ssize_t size =
            ::readlink(QFile::encodeName(current).constData(), link, sizeof link - 1);
        if (size < 0)
            return current;
        const QString named = QFile::decodeName(QByteArray(link, size));
        current = QDir::cleanPath(
            QDir::isAbsolutePath(named) ? named : info.absolutePath() + QLatin1Char('/') + named);
    }
    return Error{couldntWriteMessage(path, systemReason(ELOOP))};
}

// A new file of a name no one else uses beside `target`, hidden, named for it and for this
// process, registered as partial (with `stop`, which ends its encoding). Created with the mode
// of a new file (the umask applied) or the target's own when it exists.
Expected<QString> createTemporaryBeside(const QString& target, std::function<void()> stop) {
    struct stat existing {};
    const bool replaces = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = owned::partialExport(target);
        const QByteArray file = QFile::encodeName(name);
        // Registered before it exists, so that a quit or a signal that comes once the file
        // is there always finds it (the name is this process's own: removing it early harms
        // no one).
        if (!partialfiles::add(name, stop))
            return Error{kClosingMessage};
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            partialfiles::release(name);
            if (error == EEXIST)
                continue;
            return fileError(target, error);
        }
        if (replaces)
            ::fchmod(fd, existing.st_mode & 07777);
        ::close(fd);
        return name;
    }
    return fileError(target, EEXIST);
}

// The encoded bytes on the disk before the rename makes them the target: a crash after it
// must not leave an empty file where the photo was.
Expected<Done> syncToDisk(const QString& file, const QString& target) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fileError(target, errno);
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0)
        return fileError(target, error);
    return Done{};
}

} // namespace

Expected<Done> writePhotoFile(VipsImage* photo, const QString& path, const ExportOptions& options) {
    return writePhotoFile(photo, PhotoMetadata{}, path, options);
}

Expected<Done> writePhotoFile(VipsImage* photo, const PhotoMetadata& metadata, const QString& path,
                              const ExportOptions& options) {
    const auto refused = [&](const QString& reason, const QString& detail = QString()) {
        return Error{couldntEncodeMessage(path, options.format, reason), detail};
    };
    if (!photo)
        return refused(QStringLiteral("there is no photo to write"));
    const vips::Shape shape = vips::shapeOf(photo);
    if (shape.bands < 1 || shape.bands > 4)
        return refused(QStringLiteral("the photo has %1 bands (CMYK with transparency, or more), "
                                      "and Skivo writes 1 to 4")
                           .arg(shape.bands));
    if (!(shape.uchar || vips::photo::isSixteenBit(photo)))
        return refused(QStringLiteral("its samples are neither 8 nor 16 bits"));
    if (const std::optional<int> side = largestSide(options.format);
        side && std::max(shape.width, shape.height) > *side)
        return refused(QStringLiteral("%1 holds at most %2 pixels a side, and the photo is %3 x %4")
                           .arg(formatName(options.format))
                           .arg(*side)
                           .arg(shape.width)
                           .arg(shape.height));
    const vips::Image ready = preparedFor(photo, options.format, metadata);
    if (!ready)
        return refused(encoderReason(ready.error().message), ready.error().message);

    const Expected<QString> target = finalTarget(path);
    if (!target)
        return target.error();
    // What an export killed here before left beside the target goes first.
    partialfiles::removeStaleIn(QFileInfo(*target).absolutePath());
    // Quitting stops the encoding at once rather than waiting for its end.
    Expected<QString> temporary =
        createTemporaryBeside(*target, [image = ready->get()] { vips::stopComputing(image); });
    if (!temporary)
        return temporary.error();
    const QString& file = temporary.value();
    // The partial file goes with every failure; once the quit has given the export up, that
    // is the reason, whatever failed after it.
    const auto discarded = [&](const Error& error) {
        const bool abandoned = !partialfiles::release(file);
        QFile::remove(file);
        return abandoned ? Error{kClosingMessage} : error;
    };

    if (const Expected<Done> encoded = encodeInto(ready->get(), file, options, metadata);
        !encoded) {
        if (diskIsFull(file, encoded.error().message))
            return discarded(Error{noSpaceMessage(QDir::toNativeSeparators(path))});
        return discarded(refused(encoderReason(encoded.error().message), encoded.error().message));
    }
    if (const Expected<Done> finished =
            writeMetadataInto(file, ready->get(), options.format, metadata);
        !finished) {
        if (diskIsFull(file, finished.error().detail))
            return discarded(Error{noSpaceMessage(QDir::toNativeSeparators(path))});
        return discarded(
            refused(QStringLiteral("its metadata couldn't be written"), finished.error().detail));
    }
    if (const Expected<Done> synced = syncToDisk(file, path); !synced)
        return discarded(synced.error());
    if (!partialfiles::release(file)) {
        QFile::remove(file);
        return Error{kClosingMessage};
    }
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(*target).constData()) !=
        0) {
        const Error failed = fileError(path, errno);
        QFile::remove(file);
        return failed;
    }
    return Done{};
}

} // namespace skivo
