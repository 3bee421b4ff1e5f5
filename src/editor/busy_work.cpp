/*
 * Keeps the running jobs in a list in the order begun, where one kind may stand more than once,
 * and supplies the busy card's texts.
 */
#include "editor/busy_work.h"

#include <algorithm>

namespace skivo {

QString busyCardText(Work work) {
    switch (work) {
    case Work::opening:
        return QStringLiteral("Opening…");
    case Work::saving:
        return QStringLiteral("Saving…");
    case Work::copying:
        return QStringLiteral("Copying…");
    case Work::exporting:
        return QStringLiteral("Exporting…");
    case Work::erasing:
        return QStringLiteral("Erasing…");
    }
    return {};
}

QString cancellingText() {
    return QStringLiteral("Cancelling…");
}

void BusyWork::begin(Work work) {
    running_.push_back(work);
}

void BusyWork::end(Work work) {
    // The search runs from the back, so the latest job of that kind goes: with saving, erasing,
    // saving running, end(Work::saving) leaves saving, erasing. next() makes up for base()
    // pointing one element further on.
    const auto found = std::find(running_.rbegin(), running_.rend(), work);
    if (found != running_.rend())
        running_.erase(std::next(found).base());
}

bool BusyWork::has(Work work) const {
    return std::find(running_.begin(), running_.end(), work) != running_.end();
}

std::optional<Work> BusyWork::newest() const {
    if (running_.empty())
        return std::nullopt;
    return running_.back();
}

} // namespace skivo
