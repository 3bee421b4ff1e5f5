#pragma once
// EraseOperation: one erase of the mask's paint, from its start to its finish or its cancel.
// The start records the present as an undo step, keeps the history as it was and hands the
// picture, the mask and the network to a worker; a success replaces the picture and keeps the
// step; a failure or a cancel rolls back the one way: the history as it was (its redo steps
// included), the picture and the mask untouched. It also estimates how far a running erase
// is, from the time the last successful one with the same network took. GUI thread.
#include "editor/activity.h"
#include "base/background_runner.h"
#include "editor/document.h"
#include "editor/erase_estimate.h"
#include "inpaint/inpainter.h"
#include "model/model_manager.h"
#include "inpaint/model_runtime.h"
#include "editor/undo_history.h"

#include <QElapsedTimer>
#include <QObject>
#include <memory>
#include <optional>

namespace skivo {

class EraseOperation : public QObject {
    Q_OBJECT
  public:
    EraseOperation(Document& document, Activity& activity, const ModelManager& lama,
                   QObject* parent = nullptr);
    ~EraseOperation() override;

    // Starts erasing what the mask holds; the caller has checked that an erase may start.
    // Without a network ready, says why in the message and starts nothing.
    void start();
    // Stops the running prediction; its outcome is then dropped, as a failure's is, with no
    // message. finished follows once the prediction has ended.
    void cancel();

    // The running erase's estimated share done, for the busy card's bar; nothing for the
    // first erase with a network, while cancelling, or idle.
    std::optional<double> fraction() const;
    const EraseEstimate& estimate() const { return estimate_; }

  signals:
    // The outcome has been applied (tests and tools wait for it).
    void finished();

  private:
    void finish(Expected<Inpainter::Result> outcome);
    void rollBack();

    Document& document_;
    Activity& activity_;
    const ModelManager& lama_;
    UndoHistory historyBefore_; // what a rollback puts back
    std::shared_ptr<runtime::StopSwitch> stop_;
    QElapsedTimer clock_; // since the running erase started
    EraseEstimate estimate_;
    // The networks of the running erase and of the estimate: another network's time says
    // nothing about this one's.
    std::weak_ptr<const runtime::Model> network_;
    std::weak_ptr<const runtime::Model> estimatedNetwork_;
    BackgroundRunner runner_{this};
};

} // namespace skivo
