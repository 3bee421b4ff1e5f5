/*
 * Occupies a one-thread pool with a task that waits on a semaphore, so work given to the
 * background runner queues behind it until release.
 */
#include "pool_blocker.h"

#include "base/background_runner.h"

namespace skivo::test {

PoolBlocker::PoolBlocker() {
    pool_.setMaxThreadCount(1);
    pool_.start([this] {
        started_.release();
        gate_.acquire();
    });
    started_.acquire();
    BackgroundRunner::useThreadPool(&pool_);
}

PoolBlocker::~PoolBlocker() {
    // Without this, waitForDone() would wait forever for the held worker.
    release();
    pool_.waitForDone();
    BackgroundRunner::useThreadPool(nullptr);
}

void PoolBlocker::release() {
    if (released_)
        return;
    released_ = true;
    gate_.release();
}

} // namespace skivo::test
