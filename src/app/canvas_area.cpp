/*
 * Stacks the canvas and its overlays and decides from the editor's state which of them show. Each
 * change of the activity runs refresh(), which sets the card's content first and then shows it,
 * hides it or starts the delay before it. Two timers help: one holds the card back for short work,
 * the other moves the bar during an erase. Drags only switch the highlight; the drop itself goes
 * to handleDrop() with the guard.
 */
#include "app/canvas_area.h"

#include "app/busy_overlay.h"
#include "canvas/canvas_widget.h"
#include "app/drop_highlight.h"
#include "app/drop_intake.h"
#include "editor/editor.h"
#include "app/placeholder.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace skivo {

CanvasArea::CanvasArea(Editor* editor, UnsavedWorkGuard* guard, QWidget* parent)
    : QWidget(parent), editor_(editor), guard_(guard) {
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    canvas_ = new CanvasWidget(editor, this);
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
    connect(busy_, &BusyOverlay::cancelRequested, editor_, &Editor::cancelErase);
    connect(placeholder_, &Placeholder::openRequested, this, &CanvasArea::openRequested);
    canvas_->installEventFilter(this);
    // refresh() follows the activity, not the document, so an opened photo takes the placeholder
    // away here.
    connect(&editor_->document(), &Document::changed, this, [this](Document::Changes changes) {
        if (changes & Document::Change::opened)
            placeholder_->hide();
    });
    connect(&editor_->activity(), &Activity::changed, this, &CanvasArea::refresh);
    refresh();
}

// A press on the canvas starts the user's next action: an old message has had its say.
bool CanvasArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == canvas_ && event->type() == QEvent::MouseButtonPress &&
        editor_->activity().message())
        editor_->activity().setMessage(std::nullopt);
    // The press is only observed: the base filter lets it go on to the canvas.
    return QWidget::eventFilter(watched, event);
}

void CanvasArea::refresh() {
    placeholder_->setVisible(!editor_->document().hasPicture());
    busy_->setText(editor_->activity().busyText());
    busy_->setCancel(editor_->activity().isRunning(Work::erasing), editor_->activity().canCancel());
    updateBar();
    // The tick is started only when idle, since starting a running QTimer begins its interval
    // anew.
    if (!editor_->activity().isRunning(Work::erasing))
        barTick_.stop();
    else if (!barTick_.isActive())
        barTick_.start();
    if (!editor_->activity().isBusy()) {
        cardDelay_.stop();
        // isHidden() asks whether the card itself was hidden, so the answer holds even while the
        // window is not on screen. A delay already running is left alone; restarting it at each
        // change could keep putting the card off.
        busy_->hide();
    } else if (busy_->isHidden()) {
        if (editor_->activity().isRunning(Work::erasing))
            showCard();
        else if (!cardDelay_.isActive())
            cardDelay_.start();
    }
    placeOverlays();
}

void CanvasArea::showCard() {
    // The work may have ended by the time the delay runs out.
    if (!editor_->activity().isBusy())
        return;
    busy_->show();
    placeOverlays();
}

void CanvasArea::updateBar() {
    busy_->setFraction(editor_->eraser().fraction());
}

void CanvasArea::placeOverlays() {
    canvas_->setGeometry(rect());
    highlight_->setGeometry(rect());
    // The panels take only their own size, centred, so the canvas around them keeps its input.
    for (QWidget* w : {static_cast<QWidget*>(placeholder_), static_cast<QWidget*>(busy_)}) {
        // The hint varies with the text and the Cancel button, hence the call from refresh() too.
        // A 260 × 120 card in an 800 × 600 area lands at (270, 240); a larger hint is cut to the
        // area.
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
        // Qt sends the later move and drop events only if the enter event was accepted.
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
    // A drop ends the drag without a leave event, so the highlight has to go here.
    setDropTargeted(false);
    if (handleDrop(event->mimeData(), editor_, guard_))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace skivo
