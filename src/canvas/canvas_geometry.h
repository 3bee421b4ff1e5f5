#pragma once
// The mapping between photo pixels and canvas view points, and zooming about a view point.
// Pure arithmetic on the view size, the photo size and the view's zoom and pan, so the
// canvas, its input handlers and its tests all share one definition.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <algorithm>

namespace skivo {

inline constexpr double kFitMargin = 20.0; // points left free on each side of a fitted photo

// The range every zoom command and gesture keeps the zoom in.
inline constexpr double kMinZoom = 0.1;
inline constexpr double kMaxZoom = 40.0;
inline double clampedZoom(double zoom) {
    return std::min(std::max(zoom, kMinZoom), kMaxZoom);
}

struct CanvasGeometry {
    QRectF rect;  // the photo in view coordinates
    double scale; // view points per image pixel

    QPointF toImage(QPointF viewPoint) const {
        return {(viewPoint.x() - rect.x()) / scale, (viewPoint.y() - rect.y()) / scale};
    }
    QPointF toView(QPointF imagePoint) const {
        return {rect.x() + imagePoint.x() * scale, rect.y() + imagePoint.y() * scale};
    }
};

// Scale at which the photo fits the view with the margin; never below 0.01, so a view
// smaller than the margins still shows something.
double fitScale(QSizeF view, QSizeF photo);

CanvasGeometry canvasGeometry(QSizeF view, QSizeF photo, double zoom, QPointF pan);

struct ZoomAndPan {
    double zoom;
    QPointF pan;
};

// Multiplies the zoom by `factor` (held within the zoom range) and moves the pan so that
// the image point under `around` stays under it.
ZoomAndPan zoomedAbout(QSizeF view, QSizeF photo, double zoom, QPointF pan, double factor,
                       QPointF around);

} // namespace skivo
