/*
 * Builds one folder tree per process and points the environment variables at it, so later path
 * lookups and child processes land inside. The folders exist before the variables name them.
 * Resetting empties the data, settings and temporary folders but keeps their paths, so the
 * environment stays valid.
 */
#include "isolated_home.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace skivo::test {

IsolatedHome::IsolatedHome() {
    data = root.filePath(QStringLiteral("data"));
    config = root.filePath(QStringLiteral("config"));
    cache = root.filePath(QStringLiteral("cache"));
    temp = root.filePath(QStringLiteral("tmp"));
    runtime = root.filePath(QStringLiteral("runtime"));
    for (const QString& folder : {data, config, cache, temp, runtime})
        QDir().mkpath(folder);
    // Qt refuses a runtime folder that others may enter.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(root.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    qputenv("TMPDIR", QFile::encodeName(temp));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}

IsolatedHome& isolatedHome() {
    // The static is built once and lives until the process exits, when its QTemporaryDir removes
    // the whole tree.
    static IsolatedHome home;
    return home;
}

void resetHome() {
    IsolatedHome& home = isolatedHome();
    QDir(home.data).removeRecursively();
    QDir().mkpath(home.data);
    QSettings(QStringLiteral("Skivo"), QStringLiteral("Skivo")).clear();
    QDir(home.temp).removeRecursively();
    QDir().mkpath(home.temp);
}

} // namespace skivo::test
