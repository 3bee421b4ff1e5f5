// CanvasWidget: construction, the model hook-up, geometry, painting and the navigation inputs
// (pinch, smart zoom, wheel, middle-button pan, bracket keys).
#include "canvas_widget.h"

#include "canvas_widget_p.h"
#include "model_observer.h"
#include "skivo_model.h"
#include "stroke_segment.h"

#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace skivo {

namespace {
constexpr double kBracketFactor = 0.85;
} // namespace

CanvasWidget::CanvasWidget(SkivoModel* model, QWidget* parent)
    : QWidget(parent), d(new Private(model)) {
    setMouseTracking(true); // the brush ring follows the pointer
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent); // every paint covers its whole region

    // The hook holds the widget weakly: the model may outlive it.
    QPointer<CanvasWidget> self(this);
    model->redraw = [self] {
        if (self)
            self->refreshAll();
    };
    // Every published property: a toggled compare mode, a new brush size or a loaded photo
    // repaints and re-chooses the cursor.
    observeModel(model, this, [this] { onPublishedChange(); });
    refreshAll();
}

CanvasWidget::~CanvasWidget() {
    delete d;
}

std::optional<CanvasWidget::Geometry> CanvasWidget::geometry() const {
    const auto& current = d->model->current();
    if (!current)
        return std::nullopt;
    return canvasGeometry(QSizeF(size()), QSizeF(current->width, current->height), d->model->zoom,
                          d->model->pan);
}

void CanvasWidget::zoom(double factor, QPointF around) {
    const auto& current = d->model->current();
    if (!current)
        return;
    const ZoomAndPan next = zoomedAbout(QSizeF(size()), QSizeF(current->width, current->height),
                                        d->model->zoom, d->model->pan, factor, around);
    d->model->zoom = next.zoom;
    d->model->pan = next.pan;
    update();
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

void CanvasWidget::refreshAll() {
    // The redraw hook follows changes the widget cannot see (a new picture, an undone mask,
    // a new zoom); the painter keeps what still shows the same.
    d->painter.noteModelChange(*d->model);
    onPublishedChange();
}

CanvasPainter::View CanvasWidget::paintedView() const {
    CanvasPainter::View view;
    view.size = QSizeF(size());
    view.dpr = devicePixelRatioF();
    view.palette = palette();
    view.geometry = geometry();
    if (view.geometry && d->mousePoint && !d->panning) {
        view.ring = d->mousePoint;
        view.ringRadius = ringRadius(*view.geometry);
    }
    return view;
}

void CanvasWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    d->painter.paint(painter, *d->model, paintedView(), event->region());
}

void CanvasWidget::onPublishedChange() {
    update();
    if (!d->model->hasImage())
        unsetCursor();
    else
        setCursor(d->model->compare() ? Qt::SizeHorCursor : Qt::CrossCursor);
}

bool CanvasWidget::event(QEvent* event) {
    if (event->type() != QEvent::NativeGesture)
        return QWidget::event(event);
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
    case Qt::ZoomNativeGesture:
        zoom(1.0 + gesture->value(), gesture->position());
        return true;
    case Qt::SmartZoomNativeGesture:
        if (d->model->zoom > 1.01)
            d->model->fitToWindow();
        else
            zoom(2.5, gesture->position());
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
        zoom(std::exp(0.01 * delta.y()), event->position());
    } else {
        d->model->pan += delta;
        update();
    }
    event->accept();
}

void CanvasWidget::keyPressEvent(QKeyEvent* event) {
    // By key rather than text: Ctrl-[ and Alt-[ shrink the brush too, Shift-[ (a brace) not.
    const double size = d->model->brushSize();
    if (event->key() == Qt::Key_BracketLeft) {
        d->model->setBrushSize(std::max(size * kBracketFactor, kMinBrushSize));
    } else if (event->key() == Qt::Key_BracketRight) {
        d->model->setBrushSize(std::min(size / kBracketFactor, kMaxBrushSize));
    } else {
        event->ignore(); // the parent's turn
        return;
    }
    event->accept();
}

} // namespace skivo
