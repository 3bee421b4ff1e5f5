/*
 * Holds an action back until the model's changes are saved or given up. proceedWhenSafe runs it at
 * once, drops it or hands it to saveThen, which starts a save and lets saveFinished decide. The
 * action can therefore run after proceedWhenSafe has returned, so whatever it captures must still
 * be alive then.
 */
#include "unsaved_work_guard.h"

#include "file_panels.h"
#include "skivo_model.h"

#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace skivo {

UnsavedWorkGuard::UnsavedWorkGuard(SkivoModel* model, QWidget* window)
    : QObject(window), model_(model), window_(window) {}

QString UnsavedWorkGuard::question(const QString& name, Next next) {
    return next == Next::closing
               ? QStringLiteral("Save changes to %1 before closing?").arg(name)
               : QStringLiteral("Save changes to %1 before opening another photo?").arg(name);
}

void UnsavedWorkGuard::proceedWhenSafe(Next next, std::function<void()> proceed) {
    if (!model_->modified()) {
        proceed();
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Skivo"),
                    question(model_->documentName(), next), QMessageBox::NoButton, window_);
    box.setInformativeText(
        QStringLiteral("If you don't save, the erased picture and its history are lost."));
    QPushButton* save = box.addButton(QStringLiteral("&Save…"), QMessageBox::AcceptRole);
    QPushButton* discard =
        box.addButton(QStringLiteral("Do&n't Save"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    // Esc and closing the box count as Cancel, which matches neither branch below, so the action
    // is dropped.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == discard)
        proceed();
    else if (box.clickedButton() == save)
        saveThen(std::move(proceed));
}

// The connection handle is shared with the lambda, which needs it to disconnect itself but is
// created before connect() returns it.
void UnsavedWorkGuard::saveThen(std::function<void()> proceed) {
    // The save runs off the GUI thread; its outcome decides.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(model_, &SkivoModel::saveFinished, this,
                          [connection, proceed = std::move(proceed)](bool saved) {
                              QObject::disconnect(*connection);
                              if (saved)
                                  proceed();
                          });
    // The link is made before the panel opens, so the outcome can't be missed; when the panel
    // returns false it is cut, or a later save would run this action.
    if (!savePanel(model_, window_))
        disconnect(*connection);
}

} // namespace skivo
