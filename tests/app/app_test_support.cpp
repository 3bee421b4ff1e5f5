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

void answerWhenShown(const QString& button, const std::function<void(QWidget*)>& look,
                     QDeadlineTimer deadline) {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) {
        if (!deadline.hasExpired())
            QTimer::singleShot(20, [=] { answerWhenShown(button, look, deadline); });
        return;
    }
    if (look)
        look(dialog);
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text().remove(QLatin1Char('&')) == button && b->isVisible()) {
            b->click();
            return;
        }
}

} // namespace

void answerNextDialog(const QString& button, std::function<void(QWidget*)> look) {
    QTimer::singleShot(0, [=] { answerWhenShown(button, look, QDeadlineTimer(10000)); });
}

} // namespace skivo::test
