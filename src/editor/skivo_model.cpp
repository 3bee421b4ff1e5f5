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

SkivoModel::SkivoModel(QObject* parent) : QObject(parent), lama_(new ModelManager(this)) {
    noticeTimer_.setSingleShot(true);
    noticeTimer_.setInterval(noticeMilliseconds);
    connect(&noticeTimer_, &QTimer::timeout, this, [this] { setNotice(QString()); });
    connect(&document_, &Document::changed, this, &SkivoModel::documentChanged);
}

const QImage& SkivoModel::drawableOf(const std::optional<Picture>& picture) {
    static const QImage none;
    return picture ? picture->drawable() : none;
}

void SkivoModel::documentChanged(Document::Changes) {
    // Compare shows nothing without an edit, and its toggle is then disabled: left on, it
    // would refuse every stroke with no way out.
    if (compare_ && !document_.isEdited())
        setCompare(false);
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

void SkivoModel::setIsBusy(bool v) {
    isBusy_ = v;
    emit isBusyChanged();
}

void SkivoModel::setProgress(double v) {
    progress_ = v;
    emit progressChanged();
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

bool SkivoModel::beginStroke() {
    if (!hasImage() || isBusy_ || compare_)
        return false;
    // The canvas redraws itself while painting.
    return document_.recordStep();
}

bool SkivoModel::beginEraserStroke() {
    if (!document_.maskHasPaint())
        return false;
    return beginStroke();
}

void SkivoModel::endStroke() {
    document_.strokeEnded();
}

void SkivoModel::clearMask() {
    if (isBusy_ || !document_.maskHasPaint())
        return;
    document_.clearMask();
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
    setCompare(false);
    document_.open(std::move(opened->source), std::move(opened->picture), opened->photoSize, name);
    setMessage(std::nullopt);
    setNotice(QString());
    emit openFinished(true);
}

void SkivoModel::savePNG(const QString& path) {
    if (currentQImage().isNull() || work_.has(Work::saving))
        return;
    // The picture as it is now, also when an erase is about to replace it.
    const QImage picture = currentQImage();
    const SharedBytes pixels = current()->data;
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
        document_.markSaved(picture);
    }
    // A successful save leaves an earlier message on screen, beside the confirmation.
    if (saved)
        setNotice(QStringLiteral("Saved %1").arg(QFileInfo(path).fileName()));
    else
        showError(saved.error());
    emit saveFinished(saved.ok());
}

void SkivoModel::exportPhoto(const QString& path, const ExportOptions& options) {
    if (!source() || !current() || work_.has(Work::exporting))
        return;
    // The picture as it is now, with the passes that made it.
    FullSizeJob job{*source(), current()->width, current()->height, erasePasses(), std::nullopt};
    const SharedBytes pixels = current()->data;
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
        document_.markSaved(picture);
        setNotice(QStringLiteral("Exported %1").arg(QFileInfo(path).fileName()));
    } else {
        showError(exported.error());
    }
    emit exportFinished(exported.ok());
}

void SkivoModel::copyImage() {
    if (currentQImage().isNull() || work_.has(Work::copying))
        return;
    const QImage picture = currentQImage();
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
    if (isBusy_ || !document_.isEdited())
        return;
    document_.revert();
}

// The undo history.

void SkivoModel::undo() {
    if (isBusy_ || !document_.canUndo())
        return;
    document_.undo();
}

void SkivoModel::redo() {
    if (isBusy_ || !document_.canRedo())
        return;
    document_.redo();
}

// Erasing.

void SkivoModel::erase() {
    if (isBusy_ || !document_.maskHasPaint())
        return;
    Expected<runtime::ModelHandle> network = networkForErase(*lama_);
    if (!network) {
        setMessage(network.error().message);
        return;
    }
    // The step before the erase stays in the history only if the erase succeeds.
    historyBeforeErase_ = document_.history();
    document_.recordStep();
    eraseStop_ = std::make_shared<runtime::StopSwitch>();
    eraseCancelled_ = false;
    eraseNetwork_ = network.value();
    if (estimatedNetwork_.lock() != network.value())
        eraseEstimate_ = EraseEstimate();
    EraseJob job{*current(), mask()->gray(), std::move(network).value(), eraseStop_};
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
        document_.restoreHistory(std::exchange(historyBeforeErase_, UndoHistory()));
    } else if (outcome) {
        eraseEstimate_.record(eraseClock_.elapsed());
        estimatedNetwork_ = eraseNetwork_;
        Inpainter::Result result = std::move(outcome).value();
        historyBeforeErase_ = UndoHistory();
        endWork(Work::erasing);
        setProgress(1.0);
        document_.takeErased(std::move(result.picture), std::move(result.pass));
        } else {
        // The picture and the mask stay as they were, so the user can retry at once.
        showError(Error{erasingFailedMessage(outcome.error()), outcome.error().detail});
        endWork(Work::erasing);
        document_.restoreHistory(std::exchange(historyBeforeErase_, UndoHistory()));
    }
    emit eraseFinished();
}

} // namespace skivo
