// CanvasWidget: the left button paints, Alt-drag pans, a press or drag while comparing moves
// the split; the middle button pans. The ring follows the pointer.
#include "canvas_decorations.h"
#include "canvas_widget.h"
#include "canvas_widget_p.h"
#include "changed_pixels.h"
#include "skivo_model.h"
#include "stroke_segment.h"

#include <QMouseEvent>
#include <algorithm>

namespace skivo {

QRegion CanvasWidget::brushRingRegion() const {
    const auto g = geometry();
    if (!d->mousePoint || !g)
        return {};
    return skivo::brushRingRegion(*d->mousePoint, ringRadius(*g), d->model->feather());
}

double CanvasWidget::ringRadius(const Geometry& g) const {
    return g.scale * d->model->brushSize() * 0.5;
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
    d->model->compareSplit = std::clamp((p.x() - g->rect.x()) / g->rect.width(), 0.0, 1.0);
    update();
}

void CanvasWidget::paintSegment(QPointF a, QPointF b) {
    MaskStore* mask = d->model->mask();
    if (!mask)
        return;
    const double radius = brushRadius(d->model->brushSize());
    const double feather = d->model->feather();
    const std::vector<QPointF> centres = segmentDiscCentres(a, b, radius);
    // Every pixel a disc can reach, with a pixel to spare on each side.
    QRectF reach;
    for (const QPointF& c : centres)
        reach |= QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    const ChangedPixels before(*mask, reach.toAlignedRect().adjusted(-1, -1, 1, 1));
    QRect stamped;
    for (const QPointF& c : centres)
        stamped |= mask->stamp(c.x(), c.y(), radius, feather);
    // Should a stamp ever reach beyond the kept rectangle, its whole rectangle is repainted.
    repaintMaskPixels(before.rect().contains(stamped) ? before.changed(*mask) : QRegion(stamped));
}

void CanvasWidget::repaintMaskPixels(const QRegion& changed) {
    const std::optional<QRegion> points = d->painter.maskChanged(*d->model, paintedView(), changed);
    if (!points)
        update(); // the next paint rebuilds the overlay
    else if (!points->isEmpty())
        update(*points);
}

void CanvasWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        d->middleLast = event->position();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason); // so the bracket keys reach the canvas
    const QPointF p = event->position();
    movePointer(p);
    if (event->modifiers() & Qt::AltModifier) {
        d->panning = true; // in every mode, with or without a photo
        update();
        return;
    }
    if (d->model->compare()) {
        setSplitAt(p); // the whole view is the split's handle
        return;
    }
    const auto g = geometry();
    if (!g || !d->model->beginStroke() || !d->model->mask())
        return;
    d->painting = true;
    const QPointF q = g->toImage(p);
    d->lastImagePoint = q;
    paintSegment(q, q); // a press alone leaves one soft dot
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    if (d->middleLast && (event->buttons() & Qt::MiddleButton) &&
        !(event->buttons() & Qt::LeftButton)) {
        d->model->pan += p - *d->middleLast;
        d->middleLast = p;
        update();
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        movePointer(p);
        return;
    }
    const std::optional<QPointF> p0 = d->mousePoint;
    movePointer(p);
    if (d->panning) {
        d->model->pan += p - p0.value_or(p);
        update();
        return;
    }
    if (d->model->compare()) {
        setSplitAt(p);
        return;
    }
    if (!d->painting)
        return;
    const auto g = geometry();
    if (!g || !d->lastImagePoint || !d->model->mask())
        return;
    const QPointF q = g->toImage(p);
    paintSegment(*d->lastImagePoint, q);
    d->lastImagePoint = q;
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        d->middleLast.reset();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The undo step was recorded when the stroke began; nothing to tell the model.
    d->painting = false;
    d->panning = false;
    d->lastImagePoint.reset();
    update();
}

void CanvasWidget::leaveEvent(QEvent* event) {
    movePointer(std::nullopt);
    QWidget::leaveEvent(event);
}

} // namespace skivo
