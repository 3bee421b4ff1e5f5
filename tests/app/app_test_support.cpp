/*
 * Lets a window test act on a modal dialog while exec() blocks the test's own code, and saves
 * pictures of widgets. answerNextDialog() goes through whenDialogShown(), whose timers fire inside
 * the dialog's event loop, so either one must be called before the dialog opens.
 */
#include "app_test_support.h"

#include "test_paths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTimer>
#include <QWidget>

namespace skivo::test {

void saveScreenshot(QWidget* widget, const QString& name) {
    if (qEnvironmentVariableIsEmpty("SKIVO_BINARY_DIR"))
        return; // run by hand, outside CTest
    const QString folder = buildPath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    widget->grab().save(folder + QLatin1Char('/') + name);
}

namespace {

void pollDialog(const std::function<bool(QWidget*)>& act, QDeadlineTimer deadline) {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog && act(dialog))
        return;
    // Reached when no modal widget is up or act returned false; past the deadline the polling ends
    // silently.
    if (!deadline.hasExpired())
        QTimer::singleShot(20, [=] { pollDialog(act, deadline); });
}

} // namespace

void whenDialogShown(std::function<bool(QWidget*)> act) {
    QTimer::singleShot(0, [=] { pollDialog(act, QDeadlineTimer(60000)); });
}

void answerNextDialog(const QString& button, std::function<void(QWidget*)> look) {
    whenDialogShown([=](QWidget* dialog) {
        if (look)
            look(dialog);
        // A button labelled "&Save" matches "Save"; hidden buttons are passed over.
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->text().remove(QLatin1Char('&')) == button && b->isVisible()) {
                b->click();
                break;
            }
        return true;
    });
}

} // namespace skivo::test
