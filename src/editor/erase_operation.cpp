#include "editor/erase_operation.h"

#include "inpaint/erase_failure.h"
#include "editor/erase_job.h"
#include "editor/erase_readiness.h"

#include <utility>

namespace skivo {

EraseOperation::EraseOperation(Document& document, Activity& activity, const ModelManager& lama,
                               QObject* parent)
    : QObject(parent), document_(document), activity_(activity), lama_(lama) {}

EraseOperation::~EraseOperation() {
    // An erase still predicting would keep a pool thread (and the exit) waiting for nothing.
    if (stop_)
        stop_->stop();
}

void EraseOperation::start() {
    Expected<runtime::ModelHandle> network = networkForErase(lama_);
    if (!network) {
        activity_.setMessage(network.error().message);
        return;
    }
    EraseJob job{*document_.current(), document_.mask()->gray(), network.value(),
                 std::make_shared<runtime::StopSwitch>()};
    stop_ = job.stop;
    // The step before the erase stays in the history only if the erase succeeds.
    historyBefore_ = document_.history();
    document_.recordStep();
    network_ = network.value();
    if (estimatedNetwork_.lock() != network.value())
        estimate_ = EraseEstimate();
    activity_.setMessage(std::nullopt);
    activity_.setProgress(0.0);
    activity_.begin(Work::erasing);
    clock_.start();
    runner_.run([job = std::move(job)] { return job.run(); },
                [this](Expected<Inpainter::Result> outcome) { finish(std::move(outcome)); });
}

std::optional<double> EraseOperation::fraction() const {
    if (!activity_.isRunning(Work::erasing) || activity_.isCancelling())
        return std::nullopt;
    return estimate_.fraction(clock_.elapsed());
}

void EraseOperation::cancel() {
    if (!activity_.canCancel())
        return;
    stop_->stop();
    activity_.markCancelling(); // the card says so until the prediction has ended
}

void EraseOperation::finish(Expected<Inpainter::Result> outcome) {
    stop_.reset();
    if (activity_.isCancelling()) {
        // Whatever came back (a stopped prediction, or one that ended just before the stop),
        // the user asked for the picture as it was.
        activity_.end(Work::erasing);
        rollBack();
    } else if (outcome) {
        estimate_.record(clock_.elapsed());
        estimatedNetwork_ = network_;
        historyBefore_ = UndoHistory();
        Inpainter::Result result = std::move(outcome).value();
        document_.takeErased(std::move(result.picture), std::move(result.pass));
        activity_.setProgress(1.0);
        activity_.end(Work::erasing);
    } else {
        // The picture and the mask stay as they were, so the user can retry at once.
        activity_.showError(Error{erasingFailedMessage(outcome.error()), outcome.error().detail});
        activity_.end(Work::erasing);
        rollBack();
    }
    emit finished();
}

void EraseOperation::rollBack() {
    document_.restoreHistory(std::exchange(historyBefore_, UndoHistory()));
}

} // namespace skivo
