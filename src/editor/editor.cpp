/*
 * Turns the window's commands into calls on the document, the erase operation and the I/O object,
 * with each rule worked out afresh from the document, the activity and the compare flag. A stroke
 * takes two calls: beginStroke() or beginEraserStroke() records the undo step, and endStroke()
 * follows the painting, so that the rules asking for paint see the result.
 */
#include "editor/editor.h"

namespace skivo {

// eraser_ and io_ are given document_ and activity_ by reference, so those two must stay declared
// before them in the class.
Editor::Editor(QObject* parent)
    : QObject(parent), lama_(new ModelManager(this)), eraser_(document_, activity_, *lama_),
      io_(document_, activity_) {
    connect(&document_, &Document::changed, this, [this] {
        // Compare shows nothing without an edit, and its toggle is then disabled: left on, it
        // would refuse every stroke with no way out.
        if (compare_ && !document_.isEdited())
            setCompare(false);
    });
}

Editor::~Editor() = default;

void Editor::setCompare(bool on) {
    if (on == compare_)
        return;
    compare_ = on;
    emit compareChanged();
}

bool Editor::canOpen() const {
    return !activity_.isBusy();
}
bool Editor::canSave() const {
    // Only another save holds this back, so a save may start during an erase; export and copy work
    // the same way with their own kind.
    return document_.hasPicture() && !activity_.isRunning(Work::saving);
}
bool Editor::canExport() const {
    // The source is needed too, because the export decodes the photo again from it.
    return document_.source() && document_.hasPicture() && !activity_.isRunning(Work::exporting);
}
bool Editor::canCopy() const {
    return document_.hasPicture() && !activity_.isRunning(Work::copying);
}
bool Editor::canStroke() const {
    return document_.hasPicture() && !activity_.isBusy() && !compare_;
}
bool Editor::canEraserStroke() const {
    return canStroke() && document_.maskHasPaint();
}
bool Editor::canErase() const {
    // Comparing does not hold an erase back, unlike a stroke.
    return document_.maskHasPaint() && !activity_.isBusy();
}
bool Editor::canClearMask() const {
    return canErase();
}
bool Editor::canUndo() const {
    return document_.canUndo() && !activity_.isBusy();
}
bool Editor::canRedo() const {
    return document_.canRedo() && !activity_.isBusy();
}
bool Editor::canRevert() const {
    return document_.isEdited() && !activity_.isBusy();
}
bool Editor::canCancelErase() const {
    return activity_.canCancel();
}
bool Editor::canCompare() const {
    return document_.isEdited();
}
bool Editor::canLeaveCompare() const {
    // While an erase can still be cancelled this is false; once it is being cancelled, canCancel()
    // turns false and comparing can be left.
    return compare_ && !activity_.canCancel();
}
bool Editor::canChangeBrush() const {
    return document_.hasPicture() && !activity_.isBusy();
}

bool Editor::beginStroke() {
    // The rule is asked first, so a refused stroke leaves no undo step behind.
    return canStroke() && document_.recordStep();
}

bool Editor::beginEraserStroke() {
    return canEraserStroke() && document_.recordStep();
}

void Editor::endStroke() {
    document_.strokeEnded();
}

void Editor::clearMask() {
    if (canClearMask())
        document_.clearMask();
}

void Editor::revertToOriginal() {
    if (canRevert())
        document_.revert();
}

void Editor::undo() {
    if (canUndo())
        document_.undo();
}

void Editor::redo() {
    if (canRedo())
        document_.redo();
}

void Editor::erase() {
    if (canErase())
        eraser_.start();
}

void Editor::cancelErase() {
    if (canCancelErase())
        eraser_.cancel();
}

void Editor::load(const ImageSource& source) {
    if (canOpen())
        io_.load(source);
}

void Editor::openFile(const QString& path) {
    if (canOpen())
        io_.openFile(path);
}

void Editor::savePNG(const QString& path) {
    if (canSave())
        io_.savePNG(path);
}

void Editor::exportPhoto(const QString& path, const ExportOptions& options) {
    if (canExport())
        io_.exportPhoto(path, options);
}

void Editor::copyImage() {
    if (canCopy())
        io_.copyImage();
}

} // namespace skivo
