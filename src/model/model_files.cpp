#include "model_files.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace skivo::modelfiles {

QString newUuidText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString newTempFile(const QString& suffix) {
    return QDir::tempPath() + QLatin1String("/skivo-") + newUuidText() + suffix;
}

QString newUnpackFolder() {
    return QDir::tempPath() + QLatin1String("/skivo-x-") + newUuidText();
}

void removeQuietly(const QString& path) {
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace skivo::modelfiles
