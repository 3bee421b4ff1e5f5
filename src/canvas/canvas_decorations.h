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

// The brush ring: radius r in view points, the brush's feather, and whether it is the eraser's.
struct BrushRing {
    double radius = 0;
    double feather = 0;
    bool eraser = false;
    bool operator==(const BrushRing&) const = default;
};

// A white ring with a dark rim about p, plus a dashed inner ring where the soft edge begins
// (radius r * (1 - feather)) when that edge is wider than 2 points. The eraser's ring is
// dashed white over its rim and has a minus sign at its centre.
void drawBrushRing(QPainter& painter, QPointF p, const BrushRing& ring);
// The view points the ring about p can touch: thin bands along its strokes (and the minus
// sign), so moving a large ring repaints little.
QRegion brushRingRegion(QPointF p, const BrushRing& ring);
// The view points between the circles of radii `inner` and `outer` about c, and a little
// more: strips of rows, each as wide as the annulus is where it crosses them.
QRegion annulusRegion(QPointF c, double inner, double outer);

// The split line at x = s across the photo `rect`, its round handle and the chevrons.
void drawSplitHandle(QPainter& painter, const QRectF& rect, double s);

// A caption pill; `anchor` is its top-left corner when `left`, else its top-right corner.
void drawCaption(QPainter& painter, const QString& text, QPointF anchor, bool left);

} // namespace skivo
