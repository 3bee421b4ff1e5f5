#include "canvas_decorations.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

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

QRect brushRingBounds(QPointF p, double r) {
    const double reach = r + 3.0; // half the 3-point rim, plus antialiasing
    return QRectF(p.x() - reach, p.y() - reach, 2 * reach, 2 * reach)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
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
