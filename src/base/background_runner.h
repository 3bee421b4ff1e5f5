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
#include <QRunnable>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <functional>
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
        std::function<void()> job = [owner = QPointer<QObject>(owner_), latest = latest_,
                                     running = running_, ticket, work = std::move(work),
                                     apply = std::move(apply)]() mutable {
            handoffReceived();
            Result result = work();
            workerDone();
            // The owner is looked at only on the GUI thread, where it may have gone meanwhile.
            QMetaObject::invokeMethod(QCoreApplication::instance(),
                                      Delivery<Apply, Result>(owner, latest, running, ticket,
                                                              std::move(apply), std::move(result)),
                                      Qt::QueuedConnection);
        };
        // Built whole here, so that start() hands the pool nothing but a pointer.
        auto* runnable = new Job(std::move(job));
        handoffSent(); // after the job is built, before the pool can see it
        threadPool()->start(runnable);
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
    // What a pool thread frees after each job: the image library hands in its per-thread
    // clean-up (libvips' buffers) when it starts, so that this layer knows nothing of it.
    static void setWorkerCleanup(void (*cleanup)());

  private:
    // Qt hands a job to its pool thread through a futex, and drops a delivered result through
    // an atomic count, both inside Qt, which is not instrumented: ThreadSanitizer sees neither
    // order and would report the job's captures as races. Each hand-off repeats that order as
    // a release and an acquire in Skivo's own code, one atomic operation each, on one counter
    // that neither side has to read a capture to reach.
    static inline std::atomic<unsigned> handoffs_{0};
    static void handoffSent() { handoffs_.fetch_add(1, std::memory_order_release); }
    static void handoffReceived() { (void)handoffs_.load(std::memory_order_acquire); }

    // A job as the pool runs it: the acquire comes before the function is even looked at.
    class Job : public QRunnable {
      public:
        explicit Job(std::function<void()> f) : f_(std::move(f)) {}
        void run() override {
            handoffReceived();
            f_();
        }

      private:
        std::function<void()> f_;
    };

    // The queued call that brings a result back to the GUI thread. Whichever thread drops the
    // last reference destroys it; after the GUI thread ran it, that may be the pool thread.
    template <class Apply, class Result> struct Delivery {
        QPointer<QObject> owner;
        std::shared_ptr<uint64_t> latest;
        std::shared_ptr<int> running;
        uint64_t ticket;
        Apply apply;
        Result result;

        Delivery(QPointer<QObject> o, std::shared_ptr<uint64_t> l, std::shared_ptr<int> r,
                 uint64_t t, Apply a, Result out)
            : owner(std::move(o)), latest(std::move(l)), running(std::move(r)), ticket(t),
              apply(std::move(a)), result(std::move(out)) {}
        // Qt moves the call into an object of its own on the pool thread and posts it inside
        // Qt: the release after the moved-in members stands for that post.
        Delivery(Delivery&& other) noexcept
            : owner(std::move(other.owner)), latest(std::move(other.latest)),
              running(std::move(other.running)), ticket(other.ticket),
              apply(std::move(other.apply)), result(std::move(other.result)) {
            handoffSent();
        }
        ~Delivery() { handoffReceived(); } // what the GUI thread did to the members comes first
        void operator()() {
            handoffReceived();
            --*running;
            if (owner && *latest == ticket)
                apply(std::move(result));
            handoffSent();
        }
    };

    // Runs the cleanup handed in by setWorkerCleanup for the calling pool thread.
    static void workerDone();

    QObject* owner_;
    std::shared_ptr<uint64_t> latest_; // GUI thread only
    std::shared_ptr<int> running_;
};

} // namespace skivo
