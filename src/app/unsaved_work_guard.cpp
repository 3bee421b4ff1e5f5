/*
 * Decides whether an action that closes or replaces the picture may run, and runs it as a
 * callback. proceedWhenSafe() calls it directly, after a modal question, or hands it to
 * exportThen(), which waits for the export's outcome. A callback that is not run is simply
 * dropped, so callers must put everything that depends on the answer inside it.
 */
#include "app/unsaved_work_guard.h"

#include "editor/editor.h"
#include "app/export_panel.h"

#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace skivo {

UnsavedWorkGuard::UnsavedWorkGuard(Editor* editor, QWidget* window)
    : QObject(window), editor_(editor), window_(window) {}

bool UnsavedWorkGuard::hasWorkToLose(const Document& document) {
    return document.hasPicture() && (document.isModified() || document.maskHasPaint());
}

QString UnsavedWorkGuard::question(const QString& name, Next next) {
    return next == Next::closing
               ? QStringLiteral("Save changes to %1 before closing?").arg(name)
               : QStringLiteral("Save changes to %1 before opening another photo?").arg(name);
}

QString UnsavedWorkGuard::paintQuestion(const QString& name, Next next) {
    // Both values go in through one arg() call, so a "%2" inside the file name is left as it is.
    return QStringLiteral("The painted area of %1 isn't erased yet. Discard the paint before %2?")
        .arg(name, next == Next::closing ? QStringLiteral("closing")
                                         : QStringLiteral("opening another photo"));
}

void UnsavedWorkGuard::proceedWhenSafe(Next next, std::function<void()> proceed) {
    const Document& document = editor_->document();
    // While busy an open is refused anyway: nothing would be replaced, so nothing is asked.
    if (!hasWorkToLose(document) || (next == Next::opening && !editor_->canOpen())) {
        proceed();
        return;
    }
    // A document with both unsaved passes and paint skips this branch and gets the save question
    // below.
    if (!document.isModified()) {
        // Only paint: nothing to save, but a stroke the user made.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Skivo"),
                        paintQuestion(document.name(), next), QMessageBox::NoButton, window_);
        QPushButton* discard =
            box.addButton(QStringLiteral("&Discard Paint"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        // Cancel is the default, so a stray Enter keeps the paint; Escape does the same.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == discard)
            proceed();
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Skivo"), question(document.name(), next),
                    QMessageBox::NoButton, window_);
    box.setInformativeText(
        QStringLiteral("Save… exports the photo at its full size. If you don't save, the erased "
                       "picture and its history are lost."));
    QPushButton* save = box.addButton(QStringLiteral("&Save…"), QMessageBox::AcceptRole);
    QPushButton* discard =
        box.addButton(QStringLiteral("Do&n't Save"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    // Cancel matches neither button, so the function ends without running the callback.
    if (box.clickedButton() == discard)
        proceed();
    else if (box.clickedButton() == save)
        exportThen(std::move(proceed));
}

void UnsavedWorkGuard::exportThen(std::function<void()> proceed) {
    // The export runs off the GUI thread; its outcome decides. Only the full photo with its
    // metadata holds the edit, so Save… exports rather than saving the working picture.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&editor_->io(), &DocumentIO::exportFinished, this,
                          [connection, proceed = std::move(proceed)](bool exported) {
                              // Disconnected whatever the outcome: after a failed export, a later
                              // successful one must not run this old callback.
                              QObject::disconnect(*connection);
                              if (exported)
                                  proceed();
                          });
    // Listening starts before the panel opens, so the outcome cannot be missed. If the panel
    // returns false, the listener is removed, or the next unrelated export would close or replace
    // the picture.
    if (!exportPanel(editor_, window_))
        disconnect(*connection);
}

} // namespace skivo
