// The linear undo / redo history: whole-picture and whole-mask snapshots that share their
// bytes with the live state, so recording a step copies no pixel memory.
#include "skivo_model.h"

namespace skivo {

namespace {

// Same bytes; storage shared with the other side answers without reading a byte.
bool sameBytes(const SharedBytes& a, const SharedBytes& b) {
    return a.sharesStorageWith(b) || a == b;
}

} // namespace

SkivoModel::Snapshot SkivoModel::presentSnapshot() const {
    return Snapshot{*current_, mask_->gray()};
}

void SkivoModel::pushUndo() {
    if (!current_ || !mask_)
        return;
    undoStack_.push_back(presentSnapshot());
    // Before the append the stack held at most maxUndo entries, so one removal is enough.
    if (undoStack_.size() > size_t(maxUndo))
        undoStack_.erase(undoStack_.begin());
    redoStack_.clear();
    refreshFlags();
}

void SkivoModel::undo() {
    transferStep(undoStack_, redoStack_);
}

void SkivoModel::redo() {
    transferStep(redoStack_, undoStack_);
}

// Undo and redo are one move: the newest step of `from` becomes the present, and the present
// goes onto `to` (no capacity check: the two stacks together never exceed maxUndo).
void SkivoModel::transferStep(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
    if (isBusy_)
        return;
    if (from.empty())
        return;
    Snapshot step = std::move(from.back());
    from.pop_back();
    if (current_ && mask_)
        to.push_back(presentSnapshot());
    apply(step);
}

void SkivoModel::apply(const Snapshot& s) {
    const bool pictureChanges = !current_ || !sameBytes(current_->data, s.image.data);
    current_ = s.image;
    // Undoing a stroke keeps the drawable image; only a different picture is rebuilt.
    if (pictureChanges)
        currentQImage_ = makeQImage(s.image);
    mask_->set(s.mask);
    setEdited(!original_ || !sameBytes(original_->data, s.image.data));
    refreshFlags();
    callRedraw();
}

} // namespace skivo
