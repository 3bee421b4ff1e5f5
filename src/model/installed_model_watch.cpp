#include "model/installed_model_watch.h"

#include "model/model_manager.h"

#include <QFileInfo>

namespace skivo {

InstalledModelWatch::InstalledModelWatch(ModelManager* manager)
    : QObject(manager), manager_(manager) {
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
            &InstalledModelWatch::folderChanged);
    watchFolders();
}

// The model's folder, and the nearest folder above it that exists while it does not (the
// first installation creates it).
void InstalledModelWatch::watchFolders() {
    QString path = QFileInfo(ModelManager::compiledURL()).absolutePath();
    while (!QFileInfo(path).isDir() && QFileInfo(path).path() != path)
        path = QFileInfo(path).path();
    if (QFileInfo(path).isDir() && !watcher_.directories().contains(path))
        watcher_.addPath(path);
}

void InstalledModelWatch::folderChanged() {
    watchFolders();
    const ModelState::Kind kind = manager_->state().kind;
    if ((kind == ModelState::notDownloaded || kind == ModelState::failed) &&
        QFileInfo::exists(ModelManager::compiledURL()))
        manager_->loadModel();
}

} // namespace skivo
