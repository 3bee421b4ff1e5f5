// CanvasWidget: construction, the editor hook-up, geometry, painting, and the input: strokes,
// the split, panning (Space, Alt or the middle button), pinch, smart zoom, wheel and bracket
// keys.
#include "canvas/canvas_widget.h"

#include "canvas/canvas_decorations.h"
#include "canvas/canvas_widget_p.h"
#include "canvas/changed_pixels.h"
#include "editor/editor.h"
#include "canvas/stroke_segment.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace skivo {

namespace {
constexpr double kBracketFactor = 0.85;
} // namespace

CanvasWidget::CanvasWidget(Editor* editor, QWidget* parent)
    : QWidget(parent), d(new Private(editor)) {
    setMouseTracking(true); // the brush ring follows the pointer
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent); // every paint covers its whole region
    // The right button erases paint: its presses and releases are the canvas's own, never a
    // context menu's.
    setContextMenuPolicy(Qt::PreventContextMenu);

    // Comparing or not paints and points otherwise.
    connect(editor, &Editor::compareChanged, this, &CanvasWidget::refreshLook);
    connect(&editor->activity(), &Activity::changed, this, [this] {
        // A drag held across the start of an erase ends there: the erase clears the mask it
        // works from, so paint added meanwhile would be lost with no undo step holding it.
        if (d->editor->activity().isBusy())
            endStroke();
    });
    // The ring shows the brush's size, feather and mode.
    connect(&editor->brush(), &Brush::changed, this, [this] { update(); });
    connect(&editor->document(), &Document::changed, this, &CanvasWidget::onDocumentChange);
    connect(&d->view, &ViewState::changed, this, [this] {
        update();
        noteScale();
    });
    d->view.setViewSize(QSizeF(size()));
    onDocumentChange(Document::Change::opened);
}

CanvasWidget::~CanvasWidget() {
    delete d;
}

ViewState& CanvasWidget::view() {
    return d->view;
}

const ViewState& CanvasWidget::view() const {
    return d->view;
}

void CanvasWidget::onDocumentChange(Document::Changes changes) {
    // The canvas drew its own strokes already; the history and the saved mark show elsewhere.
    if (!(changes &
          (Document::Change::opened | Document::Change::picture | Document::Change::mask)))
        return;
    const auto& current = d->editor->document().current();
    d->view.setPhotoSize(current ? std::optional(QSizeF(current->width, current->height))
                                 : std::nullopt);
    if (changes & Document::Change::opened)
        d->view.reset();
    // A new picture, an undone mask: the painter keeps what still shows the same.
    d->painter.noteModelChange(*d->editor);
    refreshLook();
}

void CanvasWidget::noteScale() {
    const auto g = geometry();
    std::optional<std::pair<double, QSize>> now;
    if (g)
        now = {g->scale, QSize(int(d->editor->document().current()->width),
                               int(d->editor->document().current()->height))};
    if (now == d->toldScale)
        return;
    d->toldScale = now;
    emit viewScaleChanged();
}

void CanvasWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    d->view.setViewSize(QSizeF(size())); // the fitted scale follows the view's size
}

std::optional<QPointF> CanvasWidget::mousePoint() const {
    return d->mousePoint;
}
bool CanvasWidget::isPainting() const {
    return d->painting;
}
bool CanvasWidget::isPanning() const {
    return d->panning;
}

CanvasPainter::View CanvasWidget::paintedView() const {
    CanvasPainter::View view;
    view.size = QSizeF(size());
    view.dpr = devicePixelRatioF();
    view.palette = palette();
    view.geometry = geometry();
    view.split = d->view.compareSplit();
    if (view.geometry && d->mousePoint && !d->spaceHeld && !dragPans()) {
        view.ring = d->mousePoint;
        view.ringRadius = ringRadius(*view.geometry);
        view.ringErases = ringErases();
    }
    return view;
}

void CanvasWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    d->painter.paint(painter, *d->editor, paintedView(), event->region());
}

void CanvasWidget::refreshLook() {
    update();
    chooseCursor();
    noteScale();
}

bool CanvasWidget::dragPans() const {
    return d->panning || d->middleLast;
}

void CanvasWidget::chooseCursor() {
    if (dragPans())
        setCursor(Qt::ClosedHandCursor);
    else if (d->spaceHeld)
        setCursor(Qt::OpenHandCursor);
    else if (!d->editor->document().hasPicture())
        unsetCursor();
    else
        setCursor(d->editor->compare() ? Qt::SizeHorCursor : Qt::CrossCursor);
}

void CanvasWidget::setSpaceHeld(bool held) {
    if (d->spaceHeld == held)
        return;
    update(brushRingRegion());
    d->spaceHeld = held;
    update(brushRingRegion());
    chooseCursor();
}

bool CanvasWidget::event(QEvent* event) {
    if (event->type() != QEvent::NativeGesture)
        return QWidget::event(event);
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
    case Qt::ZoomNativeGesture:
        d->view.zoomBy(1.0 + gesture->value(), gesture->position());
        return true;
    case Qt::SmartZoomNativeGesture:
        if (d->view.zoom() > 1.01)
            d->view.fit();
        else
            d->view.zoomBy(2.5, gesture->position());
        return true;
    default:
        return QWidget::event(event);
    }
}

void CanvasWidget::wheelEvent(QWheelEvent* event) {
    // Precise deltas when the device gives them, else the wheel's eighths of a degree.
    const QPointF delta =
        !event->pixelDelta().isNull() ? QPointF(event->pixelDelta()) : event->angleDelta() / 8.0;
    if (event->modifiers() & Qt::ControlModifier) {
        d->view.zoomBy(std::exp(0.01 * delta.y()), event->position());
    } else {
        d->view.panBy(delta);
    }
    event->accept();
}

void CanvasWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (!d->painting)
            setSpaceHeld(true); // the repeats of a held key change nothing
        event->accept();
        return;
    }
    // By key rather than text: Ctrl-[ and Alt-[ shrink the brush too, Shift-[ (a brace) not.
    Brush& brush = d->editor->brush();
    if (event->key() == Qt::Key_BracketLeft) {
        brush.setSize(brush.size() * kBracketFactor); // the brush stops at its limits
    } else if (event->key() == Qt::Key_BracketRight) {
        brush.setSize(brush.size() / kBracketFactor);
    } else {
        event->ignore(); // the parent's turn
        return;
    }
    event->accept();
}

void CanvasWidget::keyReleaseEvent(QKeyEvent* event) {
    // A held key repeats as release and press pairs; only the real release counts.
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    setSpaceHeld(false); // a pan under way goes on until its button is released
    event->accept();
}

void CanvasWidget::focusOutEvent(QFocusEvent* event) {
    setSpaceHeld(false); // its release goes elsewhere
    QWidget::focusOutEvent(event);
}

// Pointer input: the left button paints (or erases paint in Erase-paint mode), the right
// button erases paint, Space-drag and Alt-drag pan, a press or drag while comparing moves the
// split; the middle button pans. The ring follows the pointer and shows which way the brush works.
QRegion CanvasWidget::brushRingRegion() const {
    const auto g = geometry();
    if (!d->mousePoint || !g)
        return {};
    return skivo::brushRingRegion(
        *d->mousePoint, BrushRing{ringRadius(*g), d->editor->brush().feather(), ringErases()});
}

bool CanvasWidget::ringErases() const {
    return d->painting ? d->strokeErases : d->editor->brush().erases();
}

double CanvasWidget::ringRadius(const Geometry& g) const {
    return g.scale * d->editor->brush().size() * 0.5;
}

void CanvasWidget::movePointer(std::optional<QPointF> p) {
    update(brushRingRegion());
    d->mousePoint = p;
    update(brushRingRegion());
}

void CanvasWidget::setSplitAt(QPointF p) {
    const auto g = geometry();
    if (!g)
        return;
    d->view.setCompareSplit((p.x() - g->rect.x()) / g->rect.width());
}

void CanvasWidget::paintSegment(QPointF a, QPointF b) {
    brushSegment(a, b, &MaskStore::stamp);
}

void CanvasWidget::eraseSegment(QPointF a, QPointF b) {
    brushSegment(a, b, &MaskStore::unstamp);
}

void CanvasWidget::brushSegment(QPointF a, QPointF b,
                                QRect (MaskStore::*disc)(double, double, double, double)) {
    MaskStore* mask = d->editor->document().mask();
    if (!mask || d->editor->activity().isBusy())
        return;
    const double radius = brushRadius(d->editor->brush().size());
    const double feather = d->editor->brush().feather();
    const std::vector<QPointF> centres = segmentDiscCentres(a, b, radius);
    // Every pixel a disc can reach, with a pixel to spare on each side.
    QRectF reach;
    for (const QPointF& c : centres)
        reach |= QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    const ChangedPixels before(*mask, reach.toAlignedRect().adjusted(-1, -1, 1, 1));
    QRect stamped;
    for (const QPointF& c : centres)
        stamped |= (mask->*disc)(c.x(), c.y(), radius, feather);
    // Should a stamp ever reach beyond the kept rectangle, its whole rectangle is repainted.
    repaintMaskPixels(before.rect().contains(stamped) ? before.changed(*mask) : QRegion(stamped));
}

void CanvasWidget::repaintMaskPixels(const QRegion& changed) {
    const std::optional<QRegion> points =
        d->painter.maskChanged(*d->editor, paintedView(), changed);
    if (!points)
        update(); // the next paint rebuilds the overlay
    else if (!points->isEmpty())
        update(*points);
}

void CanvasWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        d->middleLast = event->position();
        update(brushRingRegion());
        chooseCursor();
        return;
    }
    const bool right = event->button() == Qt::RightButton;
    if (event->button() != Qt::LeftButton && !right) {
        event->ignore();
        return;
    }
    if (d->painting || d->panning)
        return;                     // the other button during a drag changes nothing
    setFocus(Qt::MouseFocusReason); // so the bracket keys reach the canvas
    const QPointF p = event->position();
    movePointer(p);
    if (right) {
        startStroke(p, Qt::RightButton, true);
        return;
    }
    if (d->spaceHeld || (event->modifiers() & Qt::AltModifier)) {
        d->panning = true; // in every mode, with or without a photo; never paints
        update();
        chooseCursor();
        return;
    }
    if (d->editor->compare()) {
        setSplitAt(p); // the whole view is the split's handle
        return;
    }
    startStroke(p, Qt::LeftButton, d->editor->brush().erases());
}

void CanvasWidget::startStroke(QPointF p, Qt::MouseButton button, bool erases) {
    const auto g = geometry();
    if (!g)
        return;
    if (!(erases ? d->editor->beginEraserStroke() : d->editor->beginStroke()) ||
        !d->editor->document().mask())
        return;
    d->painting = true;
    d->strokeButton = button;
    d->strokeErases = erases;
    update(brushRingRegion()); // the ring shows the stroke's way
    const QPointF q = g->toImage(p);
    d->lastImagePoint = q;
    strokeSegment(q, q); // a press alone leaves (or takes away) one soft dot
}

void CanvasWidget::strokeSegment(QPointF a, QPointF b) {
    if (d->strokeErases)
        eraseSegment(a, b);
    else
        paintSegment(a, b);
}

void CanvasWidget::endStroke() {
    if (!d->painting)
        return;
    // The undo step was recorded when the stroke began; the end tells the document what paint
    // is left.
    update(brushRingRegion());
    d->painting = false;
    d->lastImagePoint.reset();
    d->editor->endStroke();
    update(brushRingRegion());
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    if (d->middleLast && (event->buttons() & Qt::MiddleButton) &&
        !(event->buttons() & Qt::LeftButton)) {
        const QPointF last = *d->middleLast;
        d->middleLast = p;
        d->view.panBy(p - last);
        return;
    }
    const bool left = event->buttons() & Qt::LeftButton;
    if (!left && !(d->painting && (event->buttons() & d->strokeButton))) {
        movePointer(p);
        return;
    }
    const std::optional<QPointF> p0 = d->mousePoint;
    movePointer(p);
    if (d->panning) {
        d->view.panBy(p - p0.value_or(p));
        return;
    }
    if (d->editor->compare()) {
        if (left)
            setSplitAt(p);
        return;
    }
    if (!d->painting)
        return;
    const auto g = geometry();
    if (!g || !d->lastImagePoint || !d->editor->document().mask())
        return;
    const QPointF q = g->toImage(p);
    strokeSegment(*d->lastImagePoint, q);
    d->lastImagePoint = q;
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        d->middleLast.reset();
        update(brushRingRegion());
        chooseCursor();
        return;
    }
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        event->ignore();
        return;
    }
    if (d->painting) {
        if (event->button() == d->strokeButton)
            endStroke();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    d->panning = false;
    update();
    chooseCursor();
}

void CanvasWidget::leaveEvent(QEvent* event) {
    movePointer(std::nullopt);
    QWidget::leaveEvent(event);
}

} // namespace skivo
