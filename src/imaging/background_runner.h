#pragma once
// BackgroundRunner: the one way Skivo runs slow work (an erase, a model install or load) off
// the GUI thread. `work` runs on Qt's global thread pool; its result comes back to the GUI
// thread through a queued call, where `apply` gets it, but only while the owner is alive and
// the job is still the owner's latest: a newer run() or dropPending() makes older results
// stale, and stale results are dropped unseen. libvips' per-thread buffers are released when
// the work ends, since the pool keeps its threads.
//
//     runner_.run([in] { return slowStep(in); },
//                 [this](Expected<Out> out) { finish(std::move(out)); });
//
// GUI thread only (run, dropPending, isRunning); `work` must not touch the owner.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace skivo {

class BackgroundRunner {
  public:
    explicit BackgroundRunner(QObject* owner)
        : owner_(owner), latest_(std::make_shared<uint64_t>(0)),
          running_(std::make_shared<int>(0)) {}
    BackgroundRunner(const BackgroundRunner&) = delete;
    BackgroundRunner& operator=(const BackgroundRunner&) = delete;

    template <class Work, class Apply> void run(Work work, Apply apply) {
        using Result = std::invoke_result_t<Work&>;
        const uint64_t ticket = ++*latest_;
        ++*running_;
        QPointer<QObject> owner(owner_);
        std::shared_ptr<uint64_t> latest = latest_;
        std::shared_ptr<int> running = running_;
        threadPool()->start([owner, latest, running, ticket, work = std::move(work),
                             apply = std::move(apply)]() mutable {
            Result result = work();
            workerDone();
            // The owner is looked at only on the GUI thread, where it may have gone meanwhile.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [owner, latest, running, ticket, apply = std::move(apply),
                 result = std::move(result)]() mutable {
                    --*running;
                    if (owner && *latest == ticket)
                        apply(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }

    // Results of every job started so far will be dropped (the work itself runs to its end).
    void dropPending() { ++*latest_; }
    // Whether a job has started whose result has not yet come back (applied or dropped).
    bool isRunning() const { return *running_ > 0; }

    // Where jobs run: Qt's global pool unless a test lends one of its own (null: the global
    // one again), so that it can hold the work without holding Qt's own use of the global
    // pool (QPainter scales large images on it).
    static QThreadPool* threadPool();
    static void useThreadPool(QThreadPool* pool);

  private:
    // Frees what libvips keeps for the calling pool thread.
    static void workerDone();

    QObject* owner_;
    std::shared_ptr<uint64_t> latest_; // GUI thread only
    std::shared_ptr<int> running_;
};

} // namespace skivo
