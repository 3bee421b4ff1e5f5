/*
 * Locates and runs the Python helper that zips test inputs, and lists temporary entries by name
 * prefix.
 */
#include "model_test_env.h"

#include <QDir>
#include <QProcess>

namespace skivo::test {

QString python() {
    const QString configured = qEnvironmentVariable("SKIVO_PYTHON");
    // A variable set to nothing counts as unset.
    return configured.isEmpty() ? QStringLiteral("python3") : configured;
}

QString script(const QString& name) {
    return sourcePath(QLatin1String("tests/model/") + name);
}

QStringList skivoLeftovers() {
    // System adds broken links, sockets and pipes, which entryList would otherwise skip.
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("skivo-*")},
                   QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QString makeZip(const QString& zipPath, const QStringList& entries) {
    QProcess process;
    process.start(python(), QStringList{script(QStringLiteral("make_zip.py")), zipPath} + entries);
    // The wait also fails when python cannot start; after a timeout, the QProcess destructor kills
    // the script.
    if (!process.waitForFinished(60'000) || process.exitCode() != 0) {
        qWarning() << "make_zip.py failed:" << process.readAllStandardError();
        return {};
    }
    return zipPath;
}

} // namespace skivo::test
