#pragma once
// Notices a model installed from outside the window (skivo-cli install) while the window is
// open: the data folder is watched, and once the compiled model appears there while none is
// loaded or on its way, the manager loads it. The installation puts the model in place with
// one rename, so the file seen is whole.
#include <QFileSystemWatcher>
#include <QObject>

namespace skivo {

class ModelManager;

class InstalledModelWatch : public QObject {
    Q_OBJECT
  public:
    explicit InstalledModelWatch(ModelManager* manager);

  private:
    void watchFolders();
    void folderChanged();

    ModelManager* manager_;
    QFileSystemWatcher watcher_;
};

} // namespace skivo
