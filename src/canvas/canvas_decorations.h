#pragma once
// What the canvas draws over the photo: the brush ring, the before/after split with its
// handle, and the caption pills.
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QString>

class QPainter;

namespace skivo {

// A white ring with a dark rim of radius r about p, plus a dashed inner ring where the
// soft edge begins (radius r * (1 - feather)) when that edge is wider than 2 points.
void drawBrushRing(QPainter& painter, QPointF p, double r, double feather);
// The view points the ring of radius r about p can touch: thin bands along its strokes, so
// moving a large ring repaints little.
QRegion brushRingRegion(QPointF p, double r, double feather);
// The view points between the circles of radii `inner` and `outer` about c, and a little
// more: strips of rows, each as wide as the annulus is where it crosses them.
QRegion annulusRegion(QPointF c, double inner, double outer);

// The split line at x = s across the photo `rect`, its round handle and the chevrons.
void drawSplitHandle(QPainter& painter, const QRectF& rect, double s);

// A caption pill; `anchor` is its top-left corner when `left`, else its top-right corner.
void drawCaption(QPainter& painter, const QString& text, QPointF anchor, bool left);

} // namespace skivo
