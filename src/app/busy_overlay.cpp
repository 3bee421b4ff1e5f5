#include "busy_overlay.h"

#include "ui_style.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace skivo {

BusyOverlay::BusyOverlay(QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(10);

    bar_ = new QProgressBar(this);
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedWidth(220);
    bar_->setMaximumHeight(8);

    auto* label = new QLabel(QStringLiteral("Erasing…"), this);
    label->setFont(calloutFont());
    label->setAlignment(Qt::AlignCenter);

    stack->addWidget(bar_);
    stack->addWidget(label);
}

void BusyOverlay::setProgress(double fraction) {
    bar_->setValue(qBound(0, static_cast<int>(fraction * 1000), 1000));
}

void BusyOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlpha(238);
    p.fillPath(panel, fill);
    QColor edge = palette().color(QPalette::Mid);
    edge.setAlpha(120);
    p.setPen(QPen(edge, 1));
    p.drawPath(panel);
}

} // namespace skivo
