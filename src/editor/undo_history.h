#pragma once
// UndoHistory: the document's linear undo and redo stacks of whole-picture, whole-mask
// snapshots with the erase passes that made each picture, newest last. Snapshots share their bytes
// with the live state, so recording a step copies no pixel memory. At most maxSteps undo steps are
// kept, and the two stacks together never hold more: recording empties the redo stack, and undo /
// redo move one step from one stack to the other.
//
//     history.record(present);                              // before a change
//     if (std::optional<Snapshot> s = history.undo(present)) // s becomes the present
//         show(*s);
//
// A value: no signals; the owner reads canUndo() / canRedo() after each call.
#include "inpaint/erase_pass.h"
#include "editor/picture.h"
#include "base/shared_bytes.h"

#include <optional>
#include <vector>

namespace skivo {

class UndoHistory {
  public:
    struct Snapshot {
        Picture image;
        SharedBytes mask; // the mask's coverage, one byte per pixel
        // The passes in effect: those that made `image` from the photo as opened, in order,
        // which a full-size export applies again.
        ErasePasses passes{};
    };
    static constexpr int maxSteps = 20;

    // `present` becomes the newest undo step (the oldest goes beyond maxSteps); redo empties.
    void record(Snapshot present);

    // The newest step of one stack, which becomes the present; `present` goes onto the other
    // stack. Nothing, and no change, when there is no step to go to.
    std::optional<Snapshot> undo(Snapshot present);
    std::optional<Snapshot> redo(Snapshot present);

    void clear();

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    const std::vector<Snapshot>& undoSteps() const { return undo_; }
    const std::vector<Snapshot>& redoSteps() const { return redo_; }

  private:
    static std::optional<Snapshot> transfer(std::vector<Snapshot>& from, std::vector<Snapshot>& to,
                                            Snapshot present);

    std::vector<Snapshot> undo_;
    std::vector<Snapshot> redo_;
};

} // namespace skivo
