#include "app/dialog_focus_return.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace skivo {

namespace {

// Across windows: QWidget::isAncestorOf stops at the dialog's own window.
bool ownedBy(const QWidget* widget, const QWidget* owner) {
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (w == owner)
            return true;
    return false;
}

} // namespace

DialogFocusReturn::DialogFocusReturn(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
}

bool DialogFocusReturn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // One of this window's dialogs, or a dialog of one of them.
        if (dialog && dialog->isWindow() && ownedBy(dialog, window_))
            // After the hide has run its course, when the next dialog (if any) is up.
            QTimer::singleShot(0, this, &DialogFocusReturn::giveFocusBack);
    }
    return QObject::eventFilter(watched, event);
}

void DialogFocusReturn::giveFocusBack() {
    if (QApplication::activeModalWidget() || !window_->isVisible())
        return;
    window_->raise();
    window_->activateWindow();
}

} // namespace skivo
