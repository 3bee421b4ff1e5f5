#pragma once
// Where the soft discs of one stroke segment land: evenly spaced from a to b, both ends
// included, never farther apart than a fifth of the radius (and never under one pixel), so a
// fast movement leaves no gaps however few pointer events arrive.
#include <QPointF>
#include <vector>

namespace skivo {

// Disc radius for a brush diameter (image pixels); at least half a pixel.
double brushRadius(double brushSize);

std::vector<QPointF> segmentDiscCentres(QPointF a, QPointF b, double radius);

} // namespace skivo
