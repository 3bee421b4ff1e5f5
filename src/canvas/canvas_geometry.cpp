/*
 * Places the photo in the view from a fitted scale, a zoom and a pan measured from the view's
 * centre, and solves that placement backwards to zoom about a point. Both functions multiply the
 * zoom by fitScale, so zoom 1 is the fitted size.
 */
#include "canvas/canvas_geometry.h"

#include <algorithm>

namespace skivo {

double fitScale(QSizeF view, QSizeF photo) {
    // A 1040 by 840 view and a 2000 by 1000 photo give min(1000 / 2000, 800 / 1000) = 0.5.
    const double fit = std::min((view.width() - 2 * kFitMargin) / photo.width(),
                                (view.height() - 2 * kFitMargin) / photo.height());
    return std::max(fit, 0.01);
}

CanvasGeometry canvasGeometry(QSizeF view, QSizeF photo, double zoom, QPointF pan) {
    const double scale = zoom * fitScale(view, photo);
    const double w = scale * photo.width();
    const double h = scale * photo.height();
    const double x = view.width() * 0.5 + pan.x() - w * 0.5;
    const double y = view.height() * 0.5 + pan.y() - h * 0.5;
    return {QRectF(x, y, w, h), scale};
}

ZoomAndPan zoomedAbout(QSizeF view, QSizeF photo, double zoom, QPointF pan, double factor,
                       QPointF around) {
    const CanvasGeometry before = canvasGeometry(view, photo, zoom, pan);
    const double newZoom = clampedZoom(zoom * factor);
    const QPointF u = before.toImage(around);
    const double s1 = newZoom * fitScale(view, photo);
    // Uses the clamped zoom, so at the end of the range the point still stays put.
    const QPointF newPan((around.x() - view.width() * 0.5) - (u.x() - photo.width() * 0.5) * s1,
                         (around.y() - view.height() * 0.5) - (u.y() - photo.height() * 0.5) * s1);
    return {newZoom, newPan};
}

} // namespace skivo
