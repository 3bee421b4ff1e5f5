#pragma once
// The soft shadow under the photo: black at 35 % opacity, blurred by 12 points, 2 points
// down. The blur is rendered once into a small nine-patch template and stretched around the
// photo, so a redraw never blurs anything.
#include <QImage>
#include <QRectF>

class QPainter;

namespace skivo {

class DropShadow {
  public:
    // Paints the shadow of an opaque rectangle `box` (view points); the box itself is left
    // for the photo to cover.
    void draw(QPainter& painter, QRectF box, qreal dpr);

  private:
    void build(qreal dpr);

    QImage tile_;
    qreal dpr_ = 0;
    int edge_ = 0; // device pixels of the template's corner pieces
};

} // namespace skivo
