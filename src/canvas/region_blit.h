#pragma once
// Blits a picture kept in device pixels onto the view, only over a region, one blit per
// rectangle: Qt's raster engine blits a rectangle with a plain copy or blend, while one blit
// through a clip of many rectangles goes span by span and costs several times as much.
#include <QImage>
#include <QPoint>
#include <QRegion>

class QPainter;

namespace skivo {

// Draws `picture`, whose top-left corner lies at `topLeft` (device pixels of the view), 1:1
// onto the view's device pixels over `region` (view points).
void blitOver(QPainter& painter, const QImage& picture, QPoint topLeft, qreal dpr,
              const QRegion& region);

} // namespace skivo
