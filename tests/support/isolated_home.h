#pragma once
// A private home for each test process: HOME, the data folder, the settings, the cache (where
// ONNX Runtime keeps its device id), the runtime folder and the temporary folder all live in
// one QTemporaryDir, so tests never touch the user's files nor each other's. Programs the
// test starts inherit it.
#include <QString>
#include <QTemporaryDir>

namespace skivo::test {

struct IsolatedHome {
    IsolatedHome();
    QTemporaryDir root; // HOME
    QString data;    // XDG_DATA_HOME
    QString config;  // XDG_CONFIG_HOME
    QString cache;   // XDG_CACHE_HOME
    QString temp;    // TMPDIR
    QString runtime; // XDG_RUNTIME_DIR
};

// Made on the first call, which the test main makes before the application object exists and
// before any path or setting is read (QSettings keeps the configuration folder it saw first).
IsolatedHome& isolatedHome();

// Empties the data folder, the settings and the temporary folder.
void resetHome();

} // namespace skivo::test
