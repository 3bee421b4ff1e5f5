/*
 * Composes unique paths for the installation's working files and removes such files or folders;
 * the naming functions create nothing on disk.
 */
#include "model_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUuid>
#include <unistd.h>

namespace skivo::modelfiles {

QString newUuidText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

namespace {

QString ownedName() {
    return QString::number(::getpid()) + QLatin1Char('-') + newUuidText();
}

} // namespace

QString newTempFile(const QString& suffix) {
    return QDir::tempPath() + QLatin1String("/skivo-") + ownedName() + suffix;
}

QString newUnpackFolder() {
    return QDir::tempPath() + QLatin1String("/skivo-x-") + ownedName();
}

// Staying in the installed file's folder keeps the last rename on one disk, where it is atomic.
QString newStagedFile(const QString& installed) {
    return installed + QLatin1String(".new-") + ownedName();
}

// A disk that can't be asked counts as having room.
bool lacksSpace(const QString& folder, qint64 needed) {
    const QStorageInfo disk(folder);
    return disk.isValid() && disk.bytesAvailable() < needed;
}

void removeQuietly(const QString& path) {
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // isDir() follows links, so without the second test a linked folder's contents would be
    // deleted.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace skivo::modelfiles
