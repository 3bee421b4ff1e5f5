// Erasing: the readiness check, one undo step, the inpainting run on a worker thread and the
// outcome applied back on the GUI thread.
#include "erase_failure.h"
#include "inpainter.h"
#include "skivo_model.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <exception>

namespace skivo {

namespace {

const char* const kDownloadFirst =
    "Download the inpainting model first (see the banner above the canvas).";
const char* const kStillLoading = "The model is still loading. Try again in a moment.";

// Why an erase cannot run with the manager in this state (never called for ready + model).
QString notReadyMessage(const ModelManager::State& state) {
    switch (state.kind) {
    case ModelState::loading:
        return QString::fromUtf8(kStillLoading);
    case ModelState::failed:
        return state.message;
    case ModelState::notDownloaded:
    case ModelState::downloading:
    case ModelState::ready:
        break;
    }
    return QString::fromUtf8(kDownloadFirst);
}

// The pipeline reports its failures as values; anything thrown below it still ends as a
// failed erase instead of taking the process down from a worker thread.
Expected<PixelImage> runGuarded(const PixelImage& picture, const SharedBytes& coverage,
                                const runtime::Model& network) {
    try {
        return Inpainter::run(picture, coverage, network);
    } catch (const std::exception& e) {
        return Error{QString::fromUtf8(e.what())};
    }
}

} // namespace

void SkivoModel::erase() {
    if (isBusy_ || !current_ || !mask_ || !mask_->hasPaint())
        return;
    runtime::ModelHandle network = lama_->model();
    if (!network || lama_->state().kind != ModelState::ready) {
        setMessage(notReadyMessage(lama_->state()));
        return;
    }
    // The step before the erase stays in the history only if the erase succeeds.
    history_.recordTentative(presentSnapshot());
    refreshFlags();
    // Shared copies: nothing writes the live picture or mask while the model is busy.
    const PixelImage picture = *current_;
    const SharedBytes coverage = mask_->gray();
    setIsBusy(true);
    setProgress(0.0);
    setMessage(std::nullopt);

    // The job holds its own handle to the network, so it outlives a manager that lets go of
    // it meanwhile; the editor model is held only weakly and touched only on the GUI thread.
    QPointer<SkivoModel> self(this);
    QThreadPool::globalInstance()->start([self, picture, coverage, network]() {
        Expected<PixelImage> outcome = runGuarded(picture, coverage, *network);
        // The pool keeps this thread: hand back what libvips holds for it now.
        imagingThreadDone();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome = std::move(outcome)]() mutable {
                if (self)
                    self->finishErase(std::move(outcome));
            },
            Qt::QueuedConnection);
    });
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

} // namespace skivo
