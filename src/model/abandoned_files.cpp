/*
 * Runs three sweeps by kind of name, two over the temporary folder and one over the folder that
 * holds the installed model.
 */
#include "model/abandoned_files.h"

#include "imaging/owned_names.h"

#include <QDir>
#include <QFileInfo>

namespace skivo::modelfiles {

void removeAbandoned(const QString& installedModel) {
    const QFileInfo installed(installedModel);
    owned::removeAbandonedIn(QDir::tempPath(), owned::Kind::temporaryFile);
    owned::removeAbandonedIn(QDir::tempPath(), owned::Kind::unpackFolder);
    // A relative path is resolved against the current directory here.
    owned::removeAbandonedIn(installed.absolutePath(), owned::Kind::stagedModel,
                             installed.fileName());
}

} // namespace skivo::modelfiles
