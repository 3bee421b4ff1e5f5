// How a photo enters the document (load, openFile) and leaves it (PNG, clipboard), and
// reverting to the picture as loaded.
#include "skivo_model.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QSaveFile>

namespace skivo {

namespace {

const char* const kCouldntCreatePng = "Couldn't create the PNG file.";
const char* const kSavingFailed = "Saving failed.";

// The picture as PNG bytes (opaque 8-bit RGB), empty when encoding fails. Encoding in
// memory keeps file errors apart from the codec, which would otherwise print its own.
QByteArray encodePng(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(image))
        return QByteArray();
    return png;
}

} // namespace

void SkivoModel::load(const ImageSource& source) {
    if (isBusy_)
        return;
    Expected<PixelImage> decoded = decodeImage(source);
    if (!decoded) {
        // A failed load keeps the previous document, its history and its view.
        setMessage(decoded.error().message);
        return;
    }
    PixelImage picture = std::move(decoded).value();

    original_ = picture;
    current_ = picture;
    // One drawable image for both until the first edit.
    originalQImage_ = makeQImage(picture);
    currentQImage_ = originalQImage_;
    mask_ = std::make_unique<MaskStore>(picture.width, picture.height);
    undoStack_.clear();
    redoStack_.clear();
    zoom = 1.0;
    pan = QPointF(0, 0);
    compareSplit = 0.5;
    setHasImage(true);
    setCompare(false);
    setEdited(false);
    setPasses(0);
    setMessage(std::nullopt);
    refreshFlags();
    callRedraw();
}

bool SkivoModel::openFile(const QString& path) {
    std::optional<ImageSource> source = ImageSource::fromFile(path);
    if (!source) {
        setMessage(QString::fromUtf8(kCouldntReadImage));
        return false;
    }
    if (isBusy_)
        return false;
    load(*source);
    // A successful load always clears the message; a failed one always sets it.
    return !message_.has_value();
}

void SkivoModel::savePNG(const QString& path) {
    if (currentQImage_.isNull())
        return;
    // QSaveFile writes beside the target and renames on commit, so a failed save never
    // damages a file that is already there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setMessage(QString::fromUtf8(kCouldntCreatePng));
        return;
    }
    const QByteArray png = encodePng(currentQImage_);
    if (png.isEmpty() || file.write(png) != png.size()) {
        file.cancelWriting();
        setMessage(QString::fromUtf8(kSavingFailed));
        return;
    }
    if (!file.commit())
        setMessage(QString::fromUtf8(kSavingFailed));
}

void SkivoModel::copyImage() {
    if (currentQImage_.isNull())
        return;
    auto* mime = new QMimeData;
    mime->setImageData(currentQImage_);
    // Some clipboard owners offer BMP first; PNG bytes of our own keep the picture lossless
    // and readable everywhere.
    const QByteArray png = encodePng(currentQImage_);
    if (!png.isEmpty())
        mime->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(mime);
}

void SkivoModel::revertToOriginal() {
    if (isBusy_)
        return;
    if (!original_)
        return;
    if (!edited_)
        return;
    pushUndo();
    current_ = original_;
    currentQImage_ = originalQImage_; // the same drawable image, not rebuilt
    mask_->clear();
    setEdited(false);
    refreshFlags();
    callRedraw();
}

} // namespace skivo
