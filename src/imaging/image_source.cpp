#include "imaging/image_source.h"

#include "imaging/jpeg_coverage.h"
#include "imaging/metadata_bounds.h"
#include "imaging/source_decode.h"
#include "imaging/vips_wrap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
namespace skivo {

namespace {

// Megapixels a decode may be asked for, refused from the header. Most loaders build the
// whole frame before it can be shrunk (a 35-byte GIF declaring 40000 x 40000 took 6.4 GB and
// 16 s), so they are held to 100 (a 400 MB frame at most). libjpeg shrinks while decoding, to
// an eighth a side at Skivo's size, so a JPEG's frame stays small and only its time grows.
constexpr int kFrameMegapixels = 100;
constexpr int kJpegMegapixels = 1000;

int megapixelBudget(const QString& loader) {
    return loader == QLatin1String("jpegload") ? kJpegMegapixels : kFrameMegapixels;
}

// "gifload" -> "GIF".
QString formatName(const QString& loader) {
    QString name = loader;
    if (name.endsWith(QLatin1String("load")))
        name.chop(4);
    return name.toUpper();
}

} // namespace

namespace {

// The first `limit` bytes of a file, with the checks of every file intake. A pipe would block
// the read until a writer came, a device could be read for ever and a folder holds nothing
// to decode: only regular files (or links to one) are read at all.
Expected<QByteArray> readRegularFile(const QString& path, qint64 limit) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return Error{missingFileMessage(path)};
    if (!info.isFile())
        return Error{notRegularFileMessage(path)};
    if (info.size() > kMaxImageFileBytes)
        return Error{fileTooLargeMessage(path, info.size())};
    // Opened without waiting, and its type checked again on what was opened: a pipe put in
    // the file's place since it was looked at is refused, never waited on.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Error{unreadableFileMessage(path, qt_error_string(errno))};
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return Error{notRegularFileMessage(path)};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Error{unreadableFileMessage(path, file.errorString())};
    }
    QByteArray bytes = file.read(limit);
    if (file.error() != QFileDevice::NoError)
        return Error{unreadableFileMessage(path, file.errorString())};
    return bytes;
}

// Every loader knows its format from the first bytes.
constexpr qint64 kSniffBytes = 64 * 1024;

} // namespace

Expected<ImageSource> ImageSource::fromFile(const QString& path) {
    // A file that grew since it was measured is read only up to the cap, and then refused.
    Expected<QByteArray> bytes = readRegularFile(path, kMaxImageFileBytes + 1);
    if (!bytes)
        return bytes.error();
    if (bytes->size() > kMaxImageFileBytes)
        return Error{fileTooLargeMessage(path, bytes->size())};
    std::optional<ImageSource> source = fromBytes(*bytes);
    if (!source)
        return Error{QString::fromUtf8(kCouldntReadImage), QDir::toNativeSeparators(path)};
    source->path_ = path;
    return *std::move(source);
}

Expected<Done> ImageSource::looksLikeImageFile(const QString& path) {
    Expected<QByteArray> head = readRegularFile(path, kSniffBytes);
    if (!head)
        return head.error();
    if (head->isEmpty() || !vips::hasBufferLoader(head->constData(), size_t(head->size())))
        return Error{QString::fromUtf8(kCouldntReadImage), QDir::toNativeSeparators(path)};
    return Done{};
}

std::optional<ImageSource> ImageSource::fromBytes(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxImageFileBytes)
        return std::nullopt;
    if (!vips::hasBufferLoader(bytes.constData(), size_t(bytes.size())))
        return std::nullopt;
    ImageSource source;
    // Every decode and every export reads these bytes: the bound on metadata holds for all.
    source.bytes_ = withoutOversizedMetadata(bytes);
    return source;
}

namespace {

// The header alone (no pixels decoded), refused when unreadable or without a pixel.
Expected<VipsImagePtr> readHeader(const ImageSource& source) {
    const QByteArray& bytes = source.bytes(); // lives (unchanged) as long as the source
    vips::Image header = vips::headerFromBuffer(bytes.constData(), size_t(bytes.size()));
    if (!header)
        return Error{kCouldntReadImage};
    const vips::Shape shape = vips::shapeOf(header->get());
    if (shape.width < 1 || shape.height < 1)
        return Error{kCouldntReadImage};
    return header;
}

// The header (no pixels decoded), refused when unreadable, beyond its loader's budget, or a
// JPEG whose data cannot cover its frame.
Expected<vips::Shape> budgetedHeader(const ImageSource& source) {
    const Expected<VipsImagePtr> header = readHeader(source);
    if (!header)
        return header.error();
    const vips::Shape shape = vips::shapeOf(header->get());
    const QString loader = vips::loaderOf(header->get());
    const int budget = megapixelBudget(loader);
    if (double(shape.width) * double(shape.height) > budget * 1e6)
        return Error{tooLargeMessage(source.isFile() ? source.path() : QString(), shape.width,
                                     shape.height, formatName(loader), budget)};
    // libjpeg would paint grey wherever the data does not reach, and say so only in a warning
    // that an earlier, harmless one can hide.
    if (loader == QLatin1String("jpegload") && !jpegScansCoverFrame(source.bytes()))
        return Error{kCouldntDecodeImage,
                     QStringLiteral("The JPEG's data can't cover its %1 x %2 pixels.")
                         .arg(shape.width)
                         .arg(shape.height)};
    return shape;
}

} // namespace

Expected<VipsImagePtr> decodeUpright(const ImageSource& source, int maxSide) {
    const Expected<vips::Shape> shape = budgetedHeader(source);
    if (!shape)
        return shape.error();
    if (maxSide < 1)
        return Error{kCouldntDecodeImage};
    const QByteArray& bytes = source.bytes();
    const int side = std::min(std::max(shape->width, shape->height), maxSide);
    vips::Image thumbnail = vips::thumbnailBuffer(bytes.constData(), size_t(bytes.size()), side);
    if (!thumbnail)
        return Error{kCouldntDecodeImage};
    return thumbnail;
}

Expected<VipsImagePtr> decodeFullSize(const ImageSource& source, bool readOnce) {
    const Expected<vips::Shape> shape = budgetedHeader(source);
    if (!shape)
        return shape.error();
    vips::Image loaded = vips::loadPage0(source.bytes(), true);
    if (!loaded)
        return Error{kCouldntDecodeImage};
    if (readOnce && vips::orientationOf(loaded->get()) == 1)
        return loaded; // decoded while it is read
    // Read from top to bottom once, into memory; turning it and cutting crops out of it then
    // read that memory, never the file again.
    const vips::Image decoded = vips::inMemory(loaded->get());
    if (!decoded)
        return Error{kCouldntDecodeImage, decoded.error().message};
    vips::Image upright = vips::upright(decoded->get());
    if (!upright)
        return Error{kCouldntDecodeImage, upright.error().message};
    return upright;
}

Expected<QSize> uprightSize(const ImageSource& source) {
    const Expected<VipsImagePtr> header = readHeader(source);
    if (!header)
        return header.error();
    const vips::Shape shape = vips::shapeOf(header->get());
    if (vips::orientationSwaps(header->get()))
        return QSize(shape.height, shape.width);
    return QSize(shape.width, shape.height);
}

Expected<PixelImage> decodeImage(const ImageSource& source, int maxSide) {
    Expected<VipsImagePtr> decoded = decodeUpright(source, maxSide);
    if (!decoded)
        return decoded.error();
    const vips::Image srgb = vips::toSrgb8(decoded->get());
    if (!srgb)
        return Error{kCouldntDecodeImage};
    const vips::Image rgbx = vips::withFiller(srgb->get());
    if (!rgbx)
        return Error{kCouldntDecodeImage};
    const vips::Shape shape = vips::shapeOf(rgbx->get());
    if (shape.width < 1 || shape.height < 1 || std::max(shape.width, shape.height) > maxSide ||
        shape.bands != 4 || !shape.uchar)
        return Error{kCouldntDecodeImage};
    // libvips writes the R, G, B, X bytes straight into the picture's storage.
    PixelImage image{shape.width, shape.height,
                     SharedBytes(size_t(4) * size_t(shape.width) * size_t(shape.height))};
    if (!vips::writeInto(rgbx->get(), image.data.mutableData(), image.data.size()))
        return Error{kCouldntDecodeImage};
    return image;
}

QString tooLargeMessage(const QString& name, int width, int height, const QString& format,
                        int megapixels) {
    return QStringLiteral("%1 is too large to open: %2 x %3 pixels, and Skivo opens %4 images of "
                          "up to %5 megapixels.")
        .arg(name.isEmpty() ? QStringLiteral("That image") : name)
        .arg(width)
        .arg(height)
        .arg(format)
        .arg(megapixels);
}

QString missingFileMessage(const QString& path) {
    return QStringLiteral("%1 doesn't exist.").arg(QDir::toNativeSeparators(path));
}

QString notRegularFileMessage(const QString& path) {
    return QStringLiteral("%1 isn't a regular file, so Skivo doesn't read it.")
        .arg(QDir::toNativeSeparators(path));
}

QString unreadableFileMessage(const QString& path, const QString& reason) {
    return QStringLiteral("Couldn't read %1: %2.").arg(QDir::toNativeSeparators(path), reason);
}

QString fileTooLargeMessage(const QString& path, qint64 bytes) {
    return QStringLiteral("%1 is too large to open: %2 MB, and Skivo opens files of up to %3 MB.")
        .arg(QDir::toNativeSeparators(path))
        .arg(bytes >> 20)
        .arg(kMaxImageFileBytes >> 20);
}

QString dataTooLargeMessage(qint64 bytes) {
    return QStringLiteral("That image is too large to open: %1 MB, and Skivo opens images of up "
                          "to %2 MB.")
        .arg((bytes + (1 << 20) - 1) >> 20) // a byte over the cap is a megabyte more
        .arg(kMaxImageFileBytes >> 20);
}

void initImaging() {
    ensureVipsStarted();
}

void imagingThreadDone() {
    vipsThreadDone();
}

} // namespace skivo
