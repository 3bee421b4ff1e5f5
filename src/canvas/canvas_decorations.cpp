#include "canvas/canvas_decorations.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <vector>

namespace skivo {

namespace {
QColor white(double alpha = 1.0) {
    return QColor::fromRgbF(1, 1, 1, alpha);
}
QColor black(double alpha = 1.0) {
    return QColor::fromRgbF(0, 0, 0, alpha);
}
QColor darkGray() {
    return QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3);
}

void strokeCircle(QPainter& painter, QPointF c, double r, const QPen& pen) {
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(c, r, r);
}
} // namespace

namespace {
// Half the eraser's minus sign, in points: a fixed size, smaller in rings too small for it;
// none in the smallest.
double minusHalfLength(double r) {
    return r < 4.0 ? 0.0 : std::min(6.0, 0.5 * r);
}
} // namespace

void drawBrushRing(QPainter& painter, QPointF p, const BrushRing& ring) {
    const double r = ring.radius;
    strokeCircle(painter, p, r, QPen(black(0.9), 3.0));
    if (ring.eraser) {
        QPen dashes(white(0.9), 1.5);
        dashes.setCapStyle(Qt::FlatCap);
        dashes.setDashPattern({2.0, 1.5}); // in units of the width: 3 points on, 2.25 off
        strokeCircle(painter, p, r, dashes);
        if (const double h = minusHalfLength(r); h > 0) {
            const QLineF minus(p - QPointF(h, 0), p + QPointF(h, 0));
            painter.setPen(QPen(black(0.9), 4.0, Qt::SolidLine, Qt::SquareCap));
            painter.drawLine(minus);
            painter.setPen(QPen(white(0.95), 2.0, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(minus);
        }
    } else {
        strokeCircle(painter, p, r, QPen(white(0.9), 1.5));
    }
    const double ri = r * (1.0 - ring.feather);
    if (r - ri > 2.0) {
        QPen dashed(white(0.6), 1.0);
        dashed.setCapStyle(Qt::FlatCap);
        dashed.setDashPattern({3.0, 3.0}); // in units of the 1-point width: 3 on, 3 off
        dashed.setDashOffset(0);
        strokeCircle(painter, p, ri, dashed);
    }
}

QRegion brushRingRegion(QPointF p, const BrushRing& ring) {
    // Each stroke's reach: half the 3-point rim (or the 1-point dashes), antialiasing and a
    // point to spare on either side.
    const double r = ring.radius;
    QRegion region = annulusRegion(p, r - 3.0, r + 3.0);
    const double ri = r * (1.0 - ring.feather);
    if (r - ri > 2.0)
        region += annulusRegion(p, ri - 2.0, ri + 2.0);
    if (const double h = ring.eraser ? minusHalfLength(r) : 0.0; h > 0) {
        // The minus sign with its square caps, antialiasing and a point to spare.
        const double reach = h + 4.0;
        region += QRectF(p.x() - reach, p.y() - 4.0, 2 * reach, 8.0).toAlignedRect();
    }
    return region;
}

QRegion annulusRegion(QPointF c, double inner, double outer) {
    // Strips of rows, each covering the annulus where it crosses them: one span where the
    // strip passes beyond the inner circle, else a span either side of it. The strips lie on
    // a fixed grid of rows, so that the regions of a ring where it was and where it is share
    // their bands and their union stays a few rectangles (each one a blit).
    constexpr int kStrip = 12;
    std::vector<QRect> rects;
    const int top = int(std::floor((c.y() - outer) / kStrip)) * kStrip;
    const int bottom = int(std::ceil(c.y() + outer));
    for (int y0 = top; y0 < bottom; y0 += kStrip) {
        const int y1 = std::min(y0 + kStrip, bottom);
        const double nearest = (y0 <= c.y() && c.y() <= y1)
                                   ? 0.0
                                   : std::min(std::abs(y0 - c.y()), std::abs(y1 - c.y()));
        const double farthest = std::max(std::abs(y0 - c.y()), std::abs(y1 - c.y()));
        const double out = std::sqrt(std::max(outer * outer - nearest * nearest, 0.0));
        const int left = int(std::floor(c.x() - out));
        const int right = int(std::ceil(c.x() + out));
        if (inner <= farthest) {
            rects.emplace_back(left, y0, right - left, y1 - y0);
            continue;
        }
        const double in = std::sqrt(inner * inner - farthest * farthest);
        const int holeLeft = int(std::ceil(c.x() - in));
        const int holeRight = int(std::floor(c.x() + in));
        if (holeRight - holeLeft < 1) {
            rects.emplace_back(left, y0, right - left, y1 - y0);
            continue;
        }
        rects.emplace_back(left, y0, holeLeft - left, y1 - y0);
        rects.emplace_back(holeRight, y0, right - holeRight, y1 - y0);
    }
    QRegion region;
    if (!rects.empty())
        region.setRects(rects.data(), int(rects.size()));
    return region;
}

void drawSplitHandle(QPainter& painter, const QRectF& rect, double s) {
    painter.setPen(QPen(white(), 2.0));
    painter.drawLine(QPointF(s, rect.top()), QPointF(s, rect.bottom()));
    const double m = rect.center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(white());
    painter.drawEllipse(QRectF(s - 14, m - 14, 28, 28));
    QPainterPath chevrons;
    chevrons.moveTo(s - 3, m - 5);
    chevrons.lineTo(s - 8, m);
    chevrons.lineTo(s - 3, m + 5);
    chevrons.moveTo(s + 3, m - 5);
    chevrons.lineTo(s + 8, m);
    chevrons.lineTo(s + 3, m + 5);
    painter.setPen(QPen(darkGray(), 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevrons);
}

void drawCaption(QPainter& painter, const QString& text, QPointF anchor, bool left) {
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double tw = metrics.horizontalAdvance(text);
    const double th = metrics.height();
    const double x = left ? anchor.x() : anchor.x() - tw - 16;
    painter.setPen(Qt::NoPen);
    painter.setBrush(black(0.55));
    painter.drawRoundedRect(QRectF(x, anchor.y(), tw + 16, th + 6), 6, 6);
    painter.setFont(font);
    painter.setPen(white());
    painter.drawText(QRectF(x + 8, anchor.y() + 3, tw, th), Qt::AlignLeft | Qt::AlignTop, text);
}

} // namespace skivo
