/*
 * Moves the document from one state to the next and announces each move with a single changed()
 * once all fields agree. clearMask() and revert() record present() before they touch anything;
 * undo() and redo() hand present() to the history and put back the snapshot they get through
 * apply(). takeErased() records nothing, so recordStep() has to come before the erase.
 */
#include "editor/document.h"

#include <utility>

namespace skivo {

Document::Document(QObject* parent) : QObject(parent) {}

Document::~Document() = default;

bool Document::isEdited() const {
    return current_ && original_ && !current_->isSameAs(*original_);
}

bool Document::isReduced() const {
    // One shorter side is enough: a 3000 × 2000 picture of a 6000 × 4000 photo is reduced. An
    // unknown photo size counts as not reduced.
    return current_ && !photoSize_.isEmpty() &&
           (qint64(current_->width) < photoSize_.width() ||
            qint64(current_->height) < photoSize_.height());
}

bool Document::isModified() const {
    return current_ && !saved_.sharesStorageWith(current_->data);
}

void Document::open(ImageSource source, PixelImage picture, QSize photoSize, QString name) {
    source_ = std::move(source);
    photoSize_ = photoSize;
    name_ = std::move(name);
    original_ = Picture(std::move(picture));
    current_ = original_; // one drawable image for both until the first edit
    passes_.clear();
    saved_ = current_->data; // the photo's file holds it already
    // The size comes from current_ because `picture` has been moved from by now. The previous
    // store is destroyed here, so a pointer taken from mask() does not outlive an open.
    mask_ = std::make_unique<MaskStore>(current_->width, current_->height);
    history_.clear();
    emit changed(Change::opened | Change::picture | Change::mask | Change::history | Change::saved);
}

Document::Snapshot Document::present() const {
    // Reads the picture and the mask unchecked; the callers here test for a picture first.
    return Snapshot{*current_, mask_->gray(), passes_};
}

bool Document::recordStep() {
    if (!current_)
        return false;
    history_.record(present());
    emit changed(Change::history);
    return true;
}

void Document::strokeEnded() {
    if (!mask_)
        return;
    mask_->refreshHasPaint();
    emit changed(Change::stroke);
}

void Document::clearMask() {
    if (!maskHasPaint())
        return;
    history_.record(present());
    mask_->clear();
    emit changed(Change::mask | Change::history);
}

void Document::revert() {
    if (!isEdited())
        return;
    history_.record(present());
    current_ = original_; // the same drawable image, not rebuilt
    passes_.clear();
    mask_->clear();
    emit changed(Change::picture | Change::mask | Change::history);
}

void Document::undo() {
    if (!current_)
        return;
    if (std::optional<Snapshot> step = history_.undo(present()))
        apply(*step);
}

void Document::redo() {
    if (!current_)
        return;
    if (std::optional<Snapshot> step = history_.redo(present()))
        apply(*step);
}

void Document::apply(const Snapshot& step) {
    // Compared before current_ is overwritten. Undoing a mere stroke keeps the picture, and then
    // Change::picture is left out.
    const bool pictureChanges = !current_->isSameAs(step.image);
    current_ = step.image;
    passes_ = step.passes;
    mask_->set(step.mask);
    emit changed(Change::mask | Change::history |
                 (pictureChanges ? Changes(Change::picture) : Changes()));
}

void Document::takeErased(PixelImage picture, std::optional<ErasePass> pass) {
    if (!current_)
        return;
    mask_->clear();
    // Without a pass the `picture` argument is ignored, though the mask has been emptied all the
    // same.
    if (!pass) {
        emit changed(Change::mask);
        return;
    }
    current_ = Picture(std::move(picture));
    passes_.push_back(std::move(*pass));
    emit changed(Change::picture | Change::mask);
}

void Document::restoreHistory(UndoHistory history) {
    history_ = std::move(history);
    emit changed(Change::history);
}

void Document::markSaved(const SharedBytes& pixels) {
    // If an erase replaced the picture while the save ran, these are the older pixels and
    // isModified() stays true.
    saved_ = pixels;
    emit changed(Change::saved);
}

} // namespace skivo
