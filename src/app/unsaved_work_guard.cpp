#include "unsaved_work_guard.h"

#include "editor.h"
#include "file_panels.h"

#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace skivo {

UnsavedWorkGuard::UnsavedWorkGuard(Editor* editor, QWidget* window)
    : QObject(window), editor_(editor), window_(window) {}

QString UnsavedWorkGuard::question(const QString& name, Next next) {
    return next == Next::closing
               ? QStringLiteral("Save changes to %1 before closing?").arg(name)
               : QStringLiteral("Save changes to %1 before opening another photo?").arg(name);
}

void UnsavedWorkGuard::proceedWhenSafe(Next next, std::function<void()> proceed) {
    if (!editor_->document().isModified()) {
        proceed();
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Skivo"),
                    question(editor_->document().name(), next), QMessageBox::NoButton, window_);
    box.setInformativeText(
        QStringLiteral("If you don't save, the erased picture and its history are lost."));
    QPushButton* save = box.addButton(QStringLiteral("&Save…"), QMessageBox::AcceptRole);
    QPushButton* discard =
        box.addButton(QStringLiteral("Do&n't Save"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == discard)
        proceed();
    else if (box.clickedButton() == save)
        saveThen(std::move(proceed));
}

void UnsavedWorkGuard::saveThen(std::function<void()> proceed) {
    // The save runs off the GUI thread; its outcome decides.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&editor_->io(), &DocumentIO::saveFinished, this,
                          [connection, proceed = std::move(proceed)](bool saved) {
                              QObject::disconnect(*connection);
                              if (saved)
                                  proceed();
                          });
    if (!savePanel(editor_, window_))
        disconnect(*connection);
}

} // namespace skivo
