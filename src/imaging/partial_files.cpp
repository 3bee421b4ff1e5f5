// The registry is a fixed table of paths that a signal handler can walk without a lock: a
// slot goes free -> filling -> live, back to free when its writer releases it, or to claimed
// when a handler or the quit removes its file; a claimed slot is never written again.
#include "imaging/partial_files.h"

#include "imaging/owned_names.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace skivo::partialfiles {

namespace {

enum SlotState { kFree, kFilling, kLive, kClaimed };

struct Slot {
    std::atomic<int> state{kFree};
    char path[4096];
};

// More exports at once than slots only lose the clean-up on signals for the extra ones.
std::array<Slot, 32> registered;
std::atomic<bool> closing{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

Slot* find(const QByteArray& path) {
    for (Slot& slot : registered)
        if (slot.state.load() == kLive && std::strcmp(slot.path, path.constData()) == 0)
            return &slot;
    return nullptr;
}

// Async-signal-safe.
void removeAllNow() {
    for (Slot& slot : registered) {
        int live = kLive;
        if (slot.state.compare_exchange_strong(live, kClaimed))
            ::unlink(slot.path);
    }
}

void onSignal(int signal) {
    removeAllNow();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The writers' stop calls, by partial file; the quit calls them, never a signal handler.
std::mutex stopsMutex;
QHash<QString, std::function<void()>> stops;

} // namespace

bool add(const QString& path, std::function<void()> stop) {
    if (stop) {
        const std::lock_guard lock(stopsMutex);
        stops.insert(path, std::move(stop));
    }
    const QByteArray name = QFile::encodeName(path);
    if (name.size() < qsizetype(sizeof(Slot::path))) {
        for (Slot& slot : registered) {
            int free = kFree;
            if (!slot.state.compare_exchange_strong(free, kFilling))
                continue;
            std::memcpy(slot.path, name.constData(), size_t(name.size()) + 1);
            slot.state.store(kLive);
            break;
        }
    }
    if (closing.load()) {
        release(path);
        return false;
    }
    return true;
}

bool release(const QString& path) {
    {
        const std::lock_guard lock(stopsMutex);
        stops.remove(path);
    }
    const QByteArray name = QFile::encodeName(path);
    if (Slot* slot = find(name)) {
        int live = kLive;
        if (slot->state.compare_exchange_strong(live, kFree))
            return !closing.load();
    }
    return !closing.load();
}

void abandonAll() {
    closing.store(true);
    removeAllNow();
    const std::lock_guard lock(stopsMutex);
    for (const std::function<void()>& stop : std::as_const(stops))
        stop();
}

void removeOnSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler {};
        handler.sa_handler = onSignal;
        sigemptyset(&handler.sa_mask);
        ::sigaction(signal, &handler, nullptr);
    }
}

void removeStaleIn(const QString& folder) {
    static std::mutex mutex;
    static QSet<QString> seen;
    {
        const std::lock_guard lock(mutex);
        if (seen.contains(folder))
            return;
        seen.insert(folder);
    }
    owned::removeAbandonedIn(folder, owned::Kind::partialExport);
}

} // namespace skivo::partialfiles
