#include "base/background_runner.h"

namespace skivo {

namespace {
QThreadPool* lentPool = nullptr; // GUI thread only
// Set once, while the image library starts; read by every pool thread after its job.
std::atomic<void (*)()> workerCleanup{nullptr};
} // namespace

QThreadPool* BackgroundRunner::threadPool() {
    return lentPool ? lentPool : QThreadPool::globalInstance();
}

void BackgroundRunner::useThreadPool(QThreadPool* pool) {
    lentPool = pool;
}

void BackgroundRunner::setWorkerCleanup(void (*cleanup)()) {
    workerCleanup.store(cleanup);
}

void BackgroundRunner::workerDone() {
    if (void (*cleanup)() = workerCleanup.load())
        cleanup();
}

} // namespace skivo
