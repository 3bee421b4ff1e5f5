#include "canvas_area.h"

#include "busy_overlay.h"
#include "canvas_widget.h"
#include "drop_highlight.h"
#include "drop_intake.h"
#include "model_observer.h"
#include "placeholder.h"
#include "skivo_model.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace skivo {

CanvasArea::CanvasArea(SkivoModel* model, UnsavedWorkGuard* guard, QWidget* parent)
    : QWidget(parent), model_(model), guard_(guard) {
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    canvas_ = new CanvasWidget(model, this);
    placeholder_ = new Placeholder(this);
    busy_ = new BusyOverlay(this);
    highlight_ = new DropHighlight(this);
    highlight_->hide();
    busy_->hide();
    cardDelay_.setSingleShot(true);
    cardDelay_.setInterval(kCardDelayMs);
    connect(&cardDelay_, &QTimer::timeout, this, &CanvasArea::showCard);
    barTick_.setInterval(kBarTickMs);
    connect(&barTick_, &QTimer::timeout, this, &CanvasArea::updateBar);
    connect(busy_, &BusyOverlay::cancelRequested, model_, &SkivoModel::cancelErase);
    connect(placeholder_, &Placeholder::openRequested, this, &CanvasArea::openRequested);
    canvas_->installEventFilter(this);
    observeModel(model_, this, [this] { refresh(); });
    connect(&model_->document(), &Document::changed, this, &CanvasArea::refresh);
    refresh();
}

// A press on the canvas starts the user's next action: an old message has had its say.
bool CanvasArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == canvas_ && event->type() == QEvent::MouseButtonPress && model_->message())
        model_->setMessage(std::nullopt);
    return QWidget::eventFilter(watched, event);
}

void CanvasArea::refresh() {
    placeholder_->setVisible(!model_->hasImage());
    busy_->setText(model_->busyText());
    busy_->setCancel(model_->isRunning(Work::erasing), model_->canCancel());
    updateBar();
    if (!model_->isRunning(Work::erasing))
        barTick_.stop();
    else if (!barTick_.isActive())
        barTick_.start();
    if (!model_->isBusy()) {
        cardDelay_.stop();
        busy_->hide();
    } else if (busy_->isHidden()) {
        if (model_->isRunning(Work::erasing))
            showCard();
        else if (!cardDelay_.isActive())
            cardDelay_.start();
    }
    placeOverlays();
}

void CanvasArea::showCard() {
    if (!model_->isBusy())
        return;
    busy_->show();
    placeOverlays();
}

void CanvasArea::updateBar() {
    busy_->setFraction(model_->eraseFraction());
}

void CanvasArea::placeOverlays() {
    canvas_->setGeometry(rect());
    highlight_->setGeometry(rect());
    // The panels take only their own size, centred, so the canvas around them keeps its input.
    for (QWidget* w : {static_cast<QWidget*>(placeholder_), static_cast<QWidget*>(busy_)}) {
        const QSize size = w->sizeHint().boundedTo(this->size());
        w->setGeometry(
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }
    highlight_->raise();
}

void CanvasArea::resizeEvent(QResizeEvent*) {
    placeOverlays();
}

void CanvasArea::setDropTargeted(bool on) {
    dropTargeted_ = on;
    highlight_->setVisible(on);
}

void CanvasArea::dragEnterEvent(QDragEnterEvent* event) {
    if (dropIsAcceptable(event->mimeData())) {
        event->acceptProposedAction();
        setDropTargeted(true);
    }
}

void CanvasArea::dragMoveEvent(QDragMoveEvent* event) {
    if (dropIsAcceptable(event->mimeData()))
        event->acceptProposedAction();
}

void CanvasArea::dragLeaveEvent(QDragLeaveEvent*) {
    setDropTargeted(false);
}

void CanvasArea::dropEvent(QDropEvent* event) {
    setDropTargeted(false);
    if (handleDrop(event->mimeData(), model_, guard_))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace skivo
