/*
 * Chooses the pool that run() starts jobs on, and cleans up libvips' thread state after each job's
 * work.
 */
#include "background_runner.h"

#include "vips_wrap.h"

namespace skivo {

namespace {
QThreadPool* lentPool = nullptr; // GUI thread only
} // namespace

QThreadPool* BackgroundRunner::threadPool() {
    return lentPool ? lentPool : QThreadPool::globalInstance();
}

void BackgroundRunner::useThreadPool(QThreadPool* pool) {
    // Not owned: the pool must outlive its use here; jobs already started stay where they are.
    lentPool = pool;
}

void BackgroundRunner::workerDone() {
    vipsThreadDone();
}

} // namespace skivo
