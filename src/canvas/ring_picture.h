#pragma once
// The brush ring as a picture, drawn once per radius, soft edge and scale factor and then
// only blitted where the view repaints, centred on the device pixel corner nearest the pointer.
// Stroking a large half-transparent circle is slow in Qt's raster engine (several milliseconds at
// high zoom), so a stroke would otherwise spend most of each repaint redrawing an unchanged ring.
// Strokes composite associatively, so the picture over the photo gives what the strokes over the
// photo give.
#include <QImage>
#include <QPointF>
#include <QRegion>

class QPainter;

namespace skivo {

class RingPicture {
  public:
    // Draws the ring of radius r about p (view points) over the parts of `region` (view
    // points) it touches.
    void draw(QPainter& painter, QPointF p, double r, double feather, qreal dpr,
              const QRegion& region);

  private:
    // Renders the picture; false when it would be too large to keep (the ring is then
    // stroked directly).
    bool prepare(double r, double feather, qreal dpr);

    QImage image_;
    double radius_ = -1;
    double feather_ = -1;
    qreal dpr_ = 0;
    double reach_ = 0; // device pixels from the centre to the picture's edge
};

} // namespace skivo
