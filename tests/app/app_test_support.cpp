#include "app_test_support.h"

#include "test_paths.h"

#include <QDir>
#include <QWidget>

namespace skivo::test {

void saveScreenshot(QWidget* widget, const QString& name) {
    if (qEnvironmentVariableIsEmpty("SKIVO_BINARY_DIR"))
        return; // run by hand, outside CTest
    const QString folder = buildPath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    widget->grab().save(folder + QLatin1Char('/') + name);
}

} // namespace skivo::test
