// SkivoModel: published fields, the flag rules, stroke start, mask clearing and the view
// navigation commands.
#include "skivo_model.h"

#include <algorithm>

namespace skivo {

namespace {

// Same bytes; storage shared with the other side answers without reading a byte.
bool sameBytes(const SharedBytes& a, const SharedBytes& b) {
    return a.sharesStorageWith(b) || a == b;
}

} // namespace

SkivoModel::SkivoModel(QObject* parent) : QObject(parent), lama_(new ModelManager(this)) {}

SkivoModel::~SkivoModel() = default;

// Every setter notifies, also when the value is unchanged: the views re-read on each signal.
void SkivoModel::setBrushSize(double v) {
    brushSize_ = v;
    emit brushSizeChanged();
}

void SkivoModel::setFeather(double v) {
    feather_ = v;
    emit featherChanged();
}

void SkivoModel::setCompare(bool v) {
    compare_ = v;
    emit compareChanged();
}

void SkivoModel::setMessage(std::optional<QString> text) {
    message_ = std::move(text);
    emit messageChanged();
}

void SkivoModel::setHasImage(bool v) {
    hasImage_ = v;
    emit hasImageChanged();
}

void SkivoModel::setIsBusy(bool v) {
    isBusy_ = v;
    emit isBusyChanged();
}

void SkivoModel::setProgress(double v) {
    progress_ = v;
    emit progressChanged();
}

void SkivoModel::setCanUndo(bool v) {
    canUndo_ = v;
    emit canUndoChanged();
}

void SkivoModel::setCanRedo(bool v) {
    canRedo_ = v;
    emit canRedoChanged();
}

void SkivoModel::setMaskHasPaint(bool v) {
    maskHasPaint_ = v;
    emit maskHasPaintChanged();
}

void SkivoModel::setEdited(bool v) {
    edited_ = v;
    emit editedChanged();
}

void SkivoModel::setPasses(qint64 v) {
    passes_ = v;
    emit passesChanged();
}

void SkivoModel::callRedraw() {
    if (redraw)
        redraw();
}

void SkivoModel::refreshFlags() {
    setCanUndo(history_.canUndo());
    setCanRedo(history_.canRedo());
    setMaskHasPaint(mask_ && mask_->hasPaint());
}

bool SkivoModel::beginStroke() {
    if (!hasImage_ || isBusy_ || compare_)
        return false;
    pushUndo();
    // Shown as painted before the first disc lands; the canvas redraws itself while painting.
    setMaskHasPaint(true);
    return true;
}

void SkivoModel::clearMask() {
    if (isBusy_)
        return;
    if (!mask_ || !mask_->hasPaint())
        return;
    pushUndo();
    mask_->clear();
    refreshFlags();
    callRedraw();
}

SkivoModel::Snapshot SkivoModel::presentSnapshot() const {
    return Snapshot{*current_, mask_->gray()};
}

void SkivoModel::pushUndo() {
    if (!current_ || !mask_)
        return;
    history_.record(presentSnapshot());
    refreshFlags();
}

void SkivoModel::undo() {
    if (isBusy_ || !history_.canUndo() || !current_ || !mask_)
        return;
    apply(*history_.undo(presentSnapshot()));
}

void SkivoModel::redo() {
    if (isBusy_ || !history_.canRedo() || !current_ || !mask_)
        return;
    apply(*history_.redo(presentSnapshot()));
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

void SkivoModel::zoomIn() {
    zoom = clampedZoom(zoom * 1.25);
    callRedraw();
}

void SkivoModel::zoomOut() {
    zoom = clampedZoom(zoom * 0.8);
    callRedraw();
}

void SkivoModel::fitToWindow() {
    zoom = 1.0;
    pan = QPointF(0, 0);
    callRedraw();
}

} // namespace skivo
