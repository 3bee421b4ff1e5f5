/*
 * Names, space check and removal for temporary files; the names come from owned_names.
 */
#include "model/model_files.h"

#include "imaging/owned_names.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace skivo::modelfiles {

QString newTempFile(const QString& suffix) {
    return owned::temporaryFile(suffix);
}

QString newUnpackFolder() {
    return owned::unpackFolder();
}

QString newStagedFile(const QString& installed) {
    return owned::stagedModel(installed);
}

bool lacksSpace(const QString& folder, qint64 needed) {
    const QStorageInfo disk(folder);
    // An unknown disk counts as having room, and exactly `needed` bytes free is enough.
    return disk.isValid() && disk.bytesAvailable() < needed;
}

void removeQuietly(const QString& path) {
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // isDir() follows links, so without the second test a linked folder's contents could be
    // deleted.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace skivo::modelfiles
