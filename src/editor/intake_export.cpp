// How a photo enters the document (load, openFile) and leaves it (PNG, clipboard), and
// reverting to the picture as loaded.
#include "image_writer.h"
#include "skivo_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace skivo {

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
    history_.clear();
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
    // A successful save leaves an earlier message on screen.
    if (Expected<Done> saved = writeImageFile(currentQImage_, path); !saved)
        setMessage(saved.error().message);
}

void SkivoModel::copyImage() {
    if (currentQImage_.isNull())
        return;
    auto* mime = new QMimeData;
    mime->setImageData(currentQImage_);
    // Some clipboard owners offer BMP first; PNG bytes of our own keep the picture lossless
    // and readable everywhere.
    if (Expected<QByteArray> png = encodeImage(currentQImage_, ImageFormat::png))
        mime->setData(QStringLiteral("image/png"), png.value());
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
