#pragma once
// The brush ring as a picture, drawn once per ring (radius, soft edge, eraser) and scale
// factor and then
// only blitted where the view repaints, centred on the device pixel corner nearest the pointer.
// Stroking a large half-transparent circle is slow in Qt's raster engine (several milliseconds at
// high zoom), so a stroke would otherwise spend most of each repaint redrawing an unchanged ring.
// Strokes composite associatively, so the picture over the photo gives what the strokes over the
// photo give.
#include "canvas/canvas_decorations.h"

#include <QImage>
#include <QPointF>
#include <QRegion>

class QPainter;

namespace skivo {

class RingPicture {
  public:
    // Draws the ring about p (view points) over the parts of `region` (view points) it
    // touches.
    void draw(QPainter& painter, QPointF p, const BrushRing& ring, qreal dpr,
              const QRegion& region);

  private:
    // Renders the picture; false when it would be too large to keep (the ring is then
    // stroked directly).
    bool prepare(const BrushRing& ring, qreal dpr);

    QImage image_;
    BrushRing ring_{-1, -1, false};
    qreal dpr_ = 0;
    double reach_ = 0; // device pixels from the centre to the picture's edge
};

} // namespace skivo
