#include "canvas_decorations.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>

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

void drawBrushRing(QPainter& painter, QPointF p, double r, double feather) {
    strokeCircle(painter, p, r, QPen(black(0.9), 3.0));
    strokeCircle(painter, p, r, QPen(white(0.9), 1.5));
    const double ri = r * (1.0 - feather);
    if (r - ri > 2.0) {
        QPen dashed(white(0.6), 1.0);
        dashed.setCapStyle(Qt::FlatCap);
        dashed.setDashPattern({3.0, 3.0}); // in units of the 1-point width: 3 on, 3 off
        dashed.setDashOffset(0);
        strokeCircle(painter, p, ri, dashed);
    }
}

QRegion brushRingRegion(QPointF p, double r, double feather) {
    const double reach = r + 3.0; // half the 3-point rim, plus antialiasing
    const QRect bounds = QRectF(p.x() - reach, p.y() - reach, 2 * reach, 2 * reach)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1);
    // Inside the innermost stroke (the dashed ring when drawn), less its width and
    // antialiasing, nothing is drawn: leave out the square inscribed in that circle.
    const double ri = r * (1.0 - feather);
    const double clear = (r - ri > 2.0 ? ri - 0.5 : r - 1.5) - 2.0;
    if (clear < 8.0)
        return bounds;
    const double half = clear / M_SQRT2;
    const QRect hole(QPoint(int(std::ceil(p.x() - half)), int(std::ceil(p.y() - half))),
                     QPoint(int(std::floor(p.x() + half)) - 1, int(std::floor(p.y() + half)) - 1));
    return QRegion(bounds).subtracted(hole);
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
