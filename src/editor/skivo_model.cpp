// SkivoModel: the published fields and their flag rules, strokes and mask clearing, intake
// and export (PNG, clipboard), reverting, undo / redo, erasing and the view commands. The
// steps themselves belong to its collaborators: UndoHistory, BusyWork, networkForErase,
// EraseJob, the decoder and the image writer, the slow ones on background runners.
#include "skivo_model.h"

#include "erase_failure.h"
#include "erase_job.h"
#include "erase_readiness.h"
#include "full_size_render.h"
#include "image_writer.h"

#include <QClipboard>
#include <QFileInfo>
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

SkivoModel::SkivoModel(QObject* parent) : QObject(parent), lama_(new ModelManager(this)) {
    noticeTimer_.setSingleShot(true);
    noticeTimer_.setInterval(noticeMilliseconds);
    connect(&noticeTimer_, &QTimer::timeout, this, [this] { setNotice(QString()); });
}

SkivoModel::~SkivoModel() {
    // An erase still predicting would keep a pool thread (and the exit) waiting for nothing.
    if (eraseStop_)
        eraseStop_->stop();
}

// Every setter notifies, also when the value is unchanged: the views re-read on each signal.
void SkivoModel::setCompare(bool v) {
    compare_ = v;
    emit compareChanged();
}

void SkivoModel::setMessage(std::optional<QString> text) {
    message_ = std::move(text);
    emit messageChanged();
    setMessageDetail(QString());
}

// The sentence of a failure as the message, with what the system said beside it.
void SkivoModel::showError(const Error& error) {
    setMessage(error.message);
    setMessageDetail(error.detail);
}

void SkivoModel::setMessageDetail(QString v) {
    messageDetail_ = std::move(v);
    emit messageDetailChanged();
}

void SkivoModel::setBusyText(QString v) {
    busyText_ = std::move(v);
    emit busyTextChanged();
}

void SkivoModel::setCanCancel(bool v) {
    canCancel_ = v;
    emit canCancelChanged();
}

void SkivoModel::setNotice(QString v) {
    notice_ = std::move(v);
    if (notice_.isEmpty())
        noticeTimer_.stop();
    else
        noticeTimer_.start();
    emit noticeChanged();
}

void SkivoModel::setDocumentName(QString v) {
    documentName_ = std::move(v);
    emit documentNameChanged();
}

void SkivoModel::refreshModified() {
    modified_ = current_ && !sameBytes(savedPicture_, current_->data);
    emit modifiedChanged();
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
    // Compare shows nothing without an edit, and its toggle is then disabled: left on, it
    // would refuse every stroke with no way out.
    if (!v && compare_)
        setCompare(false);
}

void SkivoModel::setPasses(qint64 v) {
    passes_ = v;
    emit passesChanged();
}

// Background work.

void SkivoModel::beginWork(Work work) {
    work_.begin(work);
    publishWork();
}

void SkivoModel::endWork(Work work) {
    work_.end(work);
    publishWork();
}

void SkivoModel::publishWork() {
    setIsBusy(work_.any());
    const std::optional<Work> newest = work_.newest();
    if (!newest)
        setBusyText(QString());
    else if (*newest == Work::erasing && eraseCancelled_)
        setBusyText(cancellingText());
    else
        setBusyText(busyCardText(*newest));
    setCanCancel(work_.has(Work::erasing) && !eraseCancelled_);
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

bool SkivoModel::beginEraserStroke() {
    if (!mask_ || !mask_->hasPaint())
        return false;
    return beginStroke();
}

void SkivoModel::endEraserStroke() {
    if (!mask_)
        return;
    mask_->refreshHasPaint();
    refreshFlags();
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

namespace {
// What the title calls a photo that came as image data rather than as a file.
constexpr const char* kUntitled = "Untitled";
} // namespace

template <class Decode> void SkivoModel::startOpening(Decode decode, QString name) {
    beginWork(Work::opening);
    openRunner_.run(std::move(decode), [this, name](Expected<Opened> opened) {
        finishOpening(std::move(opened), name);
    });
}

Expected<SkivoModel::Opened> SkivoModel::decodeOpened(ImageSource source) {
    Expected<PixelImage> decoded = decodeImage(source);
    if (!decoded)
        return decoded.error();
    PixelImage picture = std::move(decoded).value();
    const Expected<QSize> full = uprightSize(source);
    const QSize size = full ? *full : QSize(int(picture.width), int(picture.height));
    return Opened{std::move(source), std::move(picture), size};
}

void SkivoModel::load(const ImageSource& source) {
    if (isBusy_)
        return;
    startOpening([source] { return decodeOpened(source); },
                 source.isFile() ? QFileInfo(source.path()).fileName()
                                 : QString::fromLatin1(kUntitled));
}

void SkivoModel::openFile(const QString& path) {
    if (isBusy_)
        return;
    // Even finding the loader reads the file, which may sit on a slow disk.
    startOpening(
        [path]() -> Expected<Opened> {
            Expected<ImageSource> source = ImageSource::fromFile(path);
            if (!source)
                return source.error();
            return decodeOpened(std::move(source).value());
        },
        QFileInfo(path).fileName());
}

void SkivoModel::finishOpening(Expected<Opened> opened, const QString& name) {
    endWork(Work::opening);
    if (!opened) {
        // A failed load keeps the previous document, its history and its view.
        showError(opened.error());
        emit openFinished(false);
        return;
    }
    source_ = std::move(opened->source);
    photoSize_ = opened->photoSize;
    PixelImage picture = std::move(opened->picture);

    original_ = picture;
    current_ = picture;
    erasePasses_.clear();
    // One drawable image for both until the first edit.
    originalQImage_ = makeQImage(picture);
    currentQImage_ = originalQImage_;
    savedPicture_ = picture.data; // the photo's file holds it already
    mask_ = std::make_unique<MaskStore>(picture.width, picture.height);
    history_.clear();
    zoom = 1.0;
    pan = QPointF(0, 0);
    compareSplit = 0.5;
    setDocumentName(name);
    setHasImage(true);
    setCompare(false);
    setEdited(false);
    setPasses(0);
    setMessage(std::nullopt);
    setNotice(QString());
    refreshModified();
    refreshFlags();
    callRedraw();
    emit openFinished(true);
}

void SkivoModel::savePNG(const QString& path) {
    if (currentQImage_.isNull() || work_.has(Work::saving))
        return;
    // The picture as it is now, also when an erase is about to replace it.
    const QImage picture = currentQImage_;
    const SharedBytes pixels = current_ ? current_->data : SharedBytes();
    beginWork(Work::saving);
    saveRunner_.run(
        [picture, path] { return writeImageFile(picture, path); },
        [this, path, pixels](Expected<Done> saved) { finishSave(path, pixels, saved); });
}

void SkivoModel::finishSave(const QString& path, const SharedBytes& picture,
                            const Expected<Done>& saved) {
    endWork(Work::saving);
    if (saved) {
        // What was written, which an erase finished meanwhile may have replaced.
        savedPicture_ = picture;
        refreshModified();
    }
    // A successful save leaves an earlier message on screen, beside the confirmation.
    if (saved)
        setNotice(QStringLiteral("Saved %1").arg(QFileInfo(path).fileName()));
    else
        showError(saved.error());
    emit saveFinished(saved.ok());
}

void SkivoModel::exportPhoto(const QString& path, const ExportOptions& options) {
    if (!source_ || !current_ || work_.has(Work::exporting))
        return;
    // The picture as it is now, with the passes that made it.
    FullSizeJob job{*source_, current_->width, current_->height, erasePasses_, std::nullopt};
    const SharedBytes pixels = current_->data;
    beginWork(Work::exporting);
    exportRunner_.run(
        [job = std::move(job), path, options] { return exportFullSize(job, path, options); },
        [this, path, pixels](Expected<Done> exported) { finishExport(path, pixels, exported); });
}

void SkivoModel::finishExport(const QString& path, const SharedBytes& picture,
                              const Expected<Done>& exported) {
    endWork(Work::exporting);
    if (exported) {
        // The export holds the erased picture at its full size: nothing is lost any more.
        savedPicture_ = picture;
        refreshModified();
        setNotice(QStringLiteral("Exported %1").arg(QFileInfo(path).fileName()));
    } else {
        showError(exported.error());
    }
    emit exportFinished(exported.ok());
}

void SkivoModel::copyImage() {
    if (currentQImage_.isNull() || work_.has(Work::copying))
        return;
    const QImage picture = currentQImage_;
    beginWork(Work::copying);
    copyRunner_.run([picture] { return encodeImage(picture, ImageFormat::png); },
                    [this, picture](Expected<QByteArray> png) { finishCopy(picture, png); });
}

void SkivoModel::finishCopy(const QImage& picture, const Expected<QByteArray>& png) {
    auto* mime = new QMimeData;
    mime->setImageData(picture);
    // Some clipboard owners offer BMP first; PNG bytes of our own keep the picture lossless
    // and readable everywhere.
    if (png)
        mime->setData(QStringLiteral("image/png"), png.value());
    QGuiApplication::clipboard()->setMimeData(mime);
    endWork(Work::copying);
    setNotice(QStringLiteral("Copied the picture to the clipboard"));
    emit copyFinished();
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
    erasePasses_.clear();
    currentQImage_ = originalQImage_; // the same drawable image, not rebuilt
    mask_->clear();
    setEdited(false);
    refreshModified();
    refreshFlags();
    callRedraw();
}

// The undo history.

SkivoModel::Snapshot SkivoModel::presentSnapshot() const {
    return Snapshot{*current_, mask_->gray(), erasePasses_};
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
    erasePasses_ = s.passes;
    // Undoing a stroke keeps the drawable image; only a different picture is rebuilt.
    if (pictureChanges)
        currentQImage_ = makeQImage(s.image);
    mask_->set(s.mask);
    setEdited(!original_ || !sameBytes(original_->data, s.image.data));
    refreshModified();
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
    historyBeforeErase_ = history_;
    history_.recordTentative(presentSnapshot());
    refreshFlags();
    eraseStop_ = std::make_shared<runtime::StopSwitch>();
    eraseCancelled_ = false;
    eraseNetwork_ = network.value();
    if (estimatedNetwork_.lock() != network.value())
        eraseEstimate_ = EraseEstimate();
    EraseJob job{*current_, mask_->gray(), std::move(network).value(), eraseStop_};
    beginWork(Work::erasing);
    eraseClock_.start();
    setProgress(0.0);
    setMessage(std::nullopt);
    eraseRunner_.run(
        [job = std::move(job)] { return job.run(); },
        [this](Expected<Inpainter::Result> outcome) { finishErase(std::move(outcome)); });
}

std::optional<double> SkivoModel::eraseFraction() const {
    if (!work_.has(Work::erasing) || eraseCancelled_)
        return std::nullopt;
    return eraseEstimate_.fraction(eraseClock_.elapsed());
}

void SkivoModel::cancelErase() {
    if (!work_.has(Work::erasing) || eraseCancelled_)
        return;
    eraseCancelled_ = true;
    eraseStop_->stop();
    publishWork(); // the card says it is cancelling until the prediction has ended
}

void SkivoModel::finishErase(Expected<Inpainter::Result> outcome) {
    eraseStop_.reset();
    if (eraseCancelled_) {
        // Whatever came back (a stopped prediction, or one that ended just before the stop),
        // the user asked for the picture as it was.
        eraseCancelled_ = false;
        endWork(Work::erasing);
        history_ = std::move(historyBeforeErase_);
        historyBeforeErase_ = UndoHistory();
        refreshFlags();
    } else if (outcome) {
        eraseEstimate_.record(eraseClock_.elapsed());
        estimatedNetwork_ = eraseNetwork_;
        Inpainter::Result result = std::move(outcome).value();
        current_ = std::move(result.picture);
        // No pass: the network changed nothing, and the picture is the one before.
        if (result.pass)
            erasePasses_.push_back(std::move(*result.pass));
        currentQImage_ = makeQImage(*current_);
        mask_->clear();
        endWork(Work::erasing);
        setProgress(1.0);
        setEdited(true);
        refreshModified();
        setPasses(passes_ + 1);
        history_.keepTentative();
        historyBeforeErase_ = UndoHistory();
        refreshFlags();
        callRedraw();
    } else {
        // The picture and the mask stay as they were, so the user can retry at once.
        showError(Error{erasingFailedMessage(outcome.error()), outcome.error().detail});
        endWork(Work::erasing);
        history_.withdrawTentative();
        historyBeforeErase_ = UndoHistory();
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
