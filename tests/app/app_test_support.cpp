#include "app_test_support.h"

#include <QDir>
#include <QWidget>

namespace skivo::test {

void saveScreenshot(QWidget* widget, const QString& name) {
    const QString root = qEnvironmentVariable("SKIVO_BINARY_DIR");
    if (root.isEmpty())
        return;
    QDir(root).mkpath("screenshots");
    widget->grab().save(root + "/screenshots/" + name);
}

} // namespace skivo::test
