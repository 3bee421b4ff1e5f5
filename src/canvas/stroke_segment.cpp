/*
 * Turns a brush diameter into a disc radius, and a segment into evenly spaced disc centres along
 * it.
 */
#include "canvas/stroke_segment.h"

#include <algorithm>
#include <cmath>

namespace skivo {

double brushRadius(double brushSize) {
    return std::max(brushSize * 0.5, 0.5);
}

std::vector<QPointF> segmentDiscCentres(QPointF a, QPointF b, double radius) {
    const double d = std::hypot(b.x() - a.x(), b.y() - a.y());
    const double spacing = std::max(radius * 0.2, 1.0);
    // Rounding up keeps the step within the spacing: length 9 at radius 10 gives spacing 2, n = 5
    // and six centres 1.8 apart. The minimum of 1 avoids dividing by zero when a equals b, which
    // yields that point twice.
    const int n = std::max(static_cast<int>(std::ceil(d / spacing)), 1);
    std::vector<QPointF> centres;
    centres.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        centres.push_back(a + (b - a) * t);
    }
    return centres;
}

} // namespace skivo
