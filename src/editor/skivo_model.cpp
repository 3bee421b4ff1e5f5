// SkivoModel: the published fields and their flag rules, strokes and mask clearing, intake
// and export (PNG, clipboard), reverting, undo / redo, erasing and the view commands. The
// steps themselves belong to its collaborators: UndoHistory, networkForErase, EraseJob on
// the background runner, and the image writer.
#include "skivo_model.h"

#include "erase_failure.h"
#include "erase_job.h"
#include "erase_readiness.h"
#include "image_writer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <utility>

namespace skivo {

namespace {

// Same bytes; storage shared with the other side answers without reading a byte.
bool sameBytes(const SharedBytes& a, const SharedBytes& b) {
    return a.sharesStorageWith(b) || a == b;
}

} // namespace

SkivoModel::SkivoModel(QObject* parent) : QObject(parent), lama_(new ModelManager(this)) {}

SkivoModel::~SkivoModel() = default;

// Every setter notifies, also when the value is unchanged: the views re-read on each signal.
void SkivoModel::setBrushSize(double v) {
    brushSize_ = v;
    emit brushSizeChanged();
}

void SkivoModel::setFeather(double v) {
    feather_ = v;
    emit featherChanged();
}

void SkivoModel::setCompare(bool v) {
    compare_ = v;
    emit compareChanged();
}

void SkivoModel::setMessage(std::optional<QString> text) {
    message_ = std::move(text);
    emit messageChanged();
}

void SkivoModel::setHasImage(bool v) {
    hasImage_ = v;
    emit hasImageChanged();
}

void SkivoModel::setIsBusy(bool v) {
    isBusy_ = v;
    emit isBusyChanged();
}

void SkivoModel::setProgress(double v) {
    progress_ = v;
    emit progressChanged();
}

void SkivoModel::setCanUndo(bool v) {
    canUndo_ = v;
    emit canUndoChanged();
}

void SkivoModel::setCanRedo(bool v) {
    canRedo_ = v;
    emit canRedoChanged();
}

void SkivoModel::setMaskHasPaint(bool v) {
    maskHasPaint_ = v;
    emit maskHasPaintChanged();
}

void SkivoModel::setEdited(bool v) {
    edited_ = v;
    emit editedChanged();
}

void SkivoModel::setPasses(qint64 v) {
    passes_ = v;
    emit passesChanged();
}

void SkivoModel::callRedraw() {
    if (redraw)
        redraw();
}

void SkivoModel::refreshFlags() {
    setCanUndo(history_.canUndo());
    setCanRedo(history_.canRedo());
    setMaskHasPaint(mask_ && mask_->hasPaint());
}

bool SkivoModel::beginStroke() {
    if (!hasImage_ || isBusy_ || compare_)
        return false;
    pushUndo();
    // Shown as painted before the first disc lands; the canvas redraws itself while painting.
    setMaskHasPaint(true);
    return true;
}

void SkivoModel::clearMask() {
    if (isBusy_)
        return;
    if (!mask_ || !mask_->hasPaint())
        return;
    pushUndo();
    mask_->clear();
    refreshFlags();
    callRedraw();
}

// Intake and export.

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

// The undo history.

SkivoModel::Snapshot SkivoModel::presentSnapshot() const {
    return Snapshot{*current_, mask_->gray()};
}

void SkivoModel::pushUndo() {
    if (!current_ || !mask_)
        return;
    history_.record(presentSnapshot());
    refreshFlags();
}

void SkivoModel::undo() {
    if (isBusy_ || !history_.canUndo() || !current_ || !mask_)
        return;
    apply(*history_.undo(presentSnapshot()));
}

void SkivoModel::redo() {
    if (isBusy_ || !history_.canRedo() || !current_ || !mask_)
        return;
    apply(*history_.redo(presentSnapshot()));
}

void SkivoModel::apply(const Snapshot& s) {
    const bool pictureChanges = !current_ || !sameBytes(current_->data, s.image.data);
    current_ = s.image;
    // Undoing a stroke keeps the drawable image; only a different picture is rebuilt.
    if (pictureChanges)
        currentQImage_ = makeQImage(s.image);
    mask_->set(s.mask);
    setEdited(!original_ || !sameBytes(original_->data, s.image.data));
    refreshFlags();
    callRedraw();
}

// Erasing.

void SkivoModel::erase() {
    if (isBusy_ || !current_ || !mask_ || !mask_->hasPaint())
        return;
    Expected<runtime::ModelHandle> network = networkForErase(*lama_);
    if (!network) {
        setMessage(network.error().message);
        return;
    }
    // The step before the erase stays in the history only if the erase succeeds.
    history_.recordTentative(presentSnapshot());
    refreshFlags();
    EraseJob job{*current_, mask_->gray(), std::move(network).value()};
    setIsBusy(true);
    setProgress(0.0);
    setMessage(std::nullopt);
    eraseRunner_.run([job = std::move(job)] { return job.run(); },
                     [this](Expected<PixelImage> outcome) { finishErase(std::move(outcome)); });
}

void SkivoModel::finishErase(Expected<PixelImage> outcome) {
    if (outcome) {
        current_ = std::move(outcome).value();
        currentQImage_ = makeQImage(*current_);
        mask_->clear();
        setIsBusy(false);
        setProgress(1.0);
        setEdited(true);
        setPasses(passes_ + 1);
        history_.keepTentative();
        refreshFlags();
        callRedraw();
    } else {
        // The picture and the mask stay as they were, so the user can retry at once.
        setMessage(erasingFailedMessage(outcome.error()));
        setIsBusy(false);
        history_.withdrawTentative();
        refreshFlags();
    }
    emit eraseFinished();
}

// Navigation.

void SkivoModel::zoomIn() {
    zoom = clampedZoom(zoom * 1.25);
    callRedraw();
}

void SkivoModel::zoomOut() {
    zoom = clampedZoom(zoom * 0.8);
    callRedraw();
}

void SkivoModel::fitToWindow() {
    zoom = 1.0;
    pan = QPointF(0, 0);
    callRedraw();
}

} // namespace skivo
