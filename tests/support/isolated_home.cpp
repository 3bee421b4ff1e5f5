/*
 * Redirects the process's data, config, cache and temporary paths into one temporary directory,
 * and empties most of it between tests.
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
    for (const QString& folder : {data, config, cache, temp})
        QDir().mkpath(folder);
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    qputenv("TMPDIR", QFile::encodeName(temp));
}

IsolatedHome& isolatedHome() {
    // A function-local static lives until the process exits, when QTemporaryDir deletes the whole
    // tree.
    static IsolatedHome home;
    return home;
}

void resetHome() {
    IsolatedHome& home = isolatedHome();
    // removeRecursively deletes the folder itself too, hence the mkpath after it.
    QDir(home.data).removeRecursively();
    QDir().mkpath(home.data);
    QSettings(QStringLiteral("Skivo"), QStringLiteral("Skivo")).clear();
    QDir(home.temp).removeRecursively();
    QDir().mkpath(home.temp);
}

} // namespace skivo::test
