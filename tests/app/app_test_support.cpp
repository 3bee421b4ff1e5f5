#include "app_test_support.h"

#include "image_source.h"
#include "model_manager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace skivo::test {

int runIsolatedWidgets(int argc, char** argv, const std::function<int()>& body) {
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const char* sub : {"data", "config", "tmp"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("TMPDIR", QFile::encodeName(home.filePath("tmp")));
    initImaging();
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Skivo"));
        QApplication::setApplicationName(QStringLiteral("Skivo"));
        result = body();
    }
    return result;
}

bool waitUntilSettled(ModelManager& manager) {
    const auto loading = [&] { return manager.state().kind == ModelState::loading; };
    for (int i = 0; i < 600 && loading(); ++i)
        QTest::qWait(50);
    return manager.state().kind == ModelState::ready;
}

void saveScreenshot(QWidget* widget, const QString& name) {
    const QString root = qEnvironmentVariable("SKIVO_BINARY_DIR");
    if (root.isEmpty())
        return;
    QDir(root).mkpath("screenshots");
    widget->grab().save(root + "/screenshots/" + name);
}

} // namespace skivo::test
