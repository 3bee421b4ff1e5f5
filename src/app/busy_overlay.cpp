/*
 * Lays out and paints the card from what its owner pushes in through the setters, in any order; it
 * holds no state beyond its child widgets and reports a Cancel click only by a signal.
 */
#include "app/busy_overlay.h"

#include "app/ui_style.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace skivo {

BusyOverlay::BusyOverlay(QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(10);

    bar_ = new QProgressBar(this);
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    bar_->setFixedWidth(220);
    bar_->setMaximumHeight(8);

    label_ = new QLabel(this);
    label_->setFont(calloutFont());
    label_->setAlignment(Qt::AlignCenter);

    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAutoDefault(false);
    cancel_->setFocusPolicy(Qt::NoFocus); // Escape cancels; the canvas keeps the keys
    cancel_->hide();
    connect(cancel_, &QPushButton::clicked, this, &BusyOverlay::cancelRequested);

    stack->addWidget(bar_);
    stack->addWidget(label_);
    stack->addWidget(cancel_, 0, Qt::AlignHCenter);
}

void BusyOverlay::setText(const QString& text) {
    label_->setText(text);
}

void BusyOverlay::setCancel(bool shown, bool enabled) {
    cancel_->setVisible(shown);
    cancel_->setEnabled(enabled);
}

void BusyOverlay::setFraction(std::optional<double> fraction) {
    // A range of 0 to 0 is Qt's busy indicator, which moves without claiming a share.
    if (!fraction) {
        bar_->setRange(0, 0);
        return;
    }
    // Leaves the busy mode again once a share is known: 0.426 shows as 426, and 1.2 is held at
    // 1000.
    bar_->setRange(0, kBarSteps);
    bar_->setValue(qBound(0, qRound(*fraction * kBarSteps), kBarSteps));
}

void BusyOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The pen is centred on the path, so the half-unit inset keeps the outer half of the edge
    // inside the widget.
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
