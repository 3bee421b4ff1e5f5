// The history as a value: both stacks, the step limit, undo and redo.
#include "editor/undo_history.h"

#include <utility>

namespace skivo {

void UndoHistory::record(Snapshot present) {
    undo_.push_back(std::move(present));
    // Before the append the stack held at most maxSteps entries, so one removal is enough.
    if (undo_.size() > size_t(maxSteps))
        undo_.erase(undo_.begin());
    redo_.clear();
}

std::optional<UndoHistory::Snapshot> UndoHistory::undo(Snapshot present) {
    return transfer(undo_, redo_, std::move(present));
}

std::optional<UndoHistory::Snapshot> UndoHistory::redo(Snapshot present) {
    return transfer(redo_, undo_, std::move(present));
}

// No capacity check: moving one step keeps the two stacks' total.
std::optional<UndoHistory::Snapshot>
UndoHistory::transfer(std::vector<Snapshot>& from, std::vector<Snapshot>& to, Snapshot present) {
    if (from.empty())
        return std::nullopt;
    Snapshot step = std::move(from.back());
    from.pop_back();
    to.push_back(std::move(present));
    return step;
}

void UndoHistory::clear() {
    undo_.clear();
    redo_.clear();
}

} // namespace skivo
