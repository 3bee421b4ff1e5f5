#include "model_test_env.h"

#include "model_runtime.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <cstdlib>

namespace skivo::test {

IsolatedHome::IsolatedHome() {
    data = root.filePath(QStringLiteral("data"));
    config = root.filePath(QStringLiteral("config"));
    temp = root.filePath(QStringLiteral("tmp"));
    for (const QString& folder : {data, config, temp})
        QDir().mkpath(folder);
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("TMPDIR", QFile::encodeName(temp));
}

IsolatedHome& isolatedHome() {
    static IsolatedHome home;
    return home;
}

QString fixture(const QString& name) {
    return qEnvironmentVariable("SKIVO_FIXTURES") + QLatin1Char('/') + name;
}

QString python() {
    const QString configured = qEnvironmentVariable("SKIVO_PYTHON");
    return configured.isEmpty() ? QStringLiteral("python3") : configured;
}

QString script(const QString& name) {
    return qEnvironmentVariable("SKIVO_SOURCE_DIR") + QLatin1String("/tests/model/") + name;
}

QStringList skivoLeftovers() {
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("skivo-*")},
                   QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

void resetHome() {
    IsolatedHome& home = isolatedHome();
    QDir(home.data).removeRecursively();
    QDir().mkpath(home.data);
    QSettings(QStringLiteral("Skivo"), QStringLiteral("Skivo")).clear();
    QDir(home.temp).removeRecursively();
    QDir().mkpath(home.temp);
}

bool waitUntilSettled(const ModelManager& manager, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    auto busy = [&] {
        const auto kind = manager.state().kind;
        return kind == ModelState::downloading || kind == ModelState::loading;
    };
    while (busy() && !deadline.hasExpired())
        QTest::qWait(10);
    return !busy();
}

QString makeZip(const QString& zipPath, const QStringList& entries) {
    QProcess process;
    process.start(python(), QStringList{script(QStringLiteral("make_zip.py")), zipPath} + entries);
    if (!process.waitForFinished(30'000) || process.exitCode() != 0) {
        qWarning() << "make_zip.py failed:" << process.readAllStandardError();
        return {};
    }
    return zipPath;
}

bool compileFixture(const QString& name, const QString& ortPath) {
    try {
        runtime::compileToOrt(fixture(name), ortPath);
        return true;
    } catch (const std::exception& e) {
        qWarning() << "compile failed:" << e.what();
        return false;
    }
}

} // namespace skivo::test
