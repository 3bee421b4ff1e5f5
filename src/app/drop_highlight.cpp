#include "app/drop_highlight.h"

#include <QPainter>
#include <QPainterPath>

namespace skivo {

namespace {
constexpr double kInset = 10;
constexpr double kRadius = 10;
constexpr double kLine = 3;
constexpr double kDash = 8; // points on, then points off
} // namespace

DropHighlight::DropHighlight(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void DropHighlight::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), kLine);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    pen.setDashPattern({kDash / kLine, kDash / kLine}); // Qt counts dashes in line widths
    p.setPen(pen);
    // The border lies inside the inset rectangle's edge.
    const double half = kLine / 2;
    const QRectF frame =
        QRectF(rect()).adjusted(kInset + half, kInset + half, -kInset - half, -kInset - half);
    QPainterPath path;
    path.addRoundedRect(frame, kRadius - half, kRadius - half);
    p.drawPath(path);
}

} // namespace skivo
