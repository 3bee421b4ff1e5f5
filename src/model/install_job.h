#pragma once
// The installation's background work: turns a downloaded file (an ONNX model, an ORT model
// or a zip archive holding one) into the installed "LaMa.ort". It touches no ModelManager
// state, so it can run on any thread.
#include "expected.h"
#include "install_withdrawal.h"

#include <QString>
#include <memory>

namespace skivo {

struct InstallRequest {
    QString downloadedFile; // "skivo-" + UUID + ".onnx" in the temporary folder; always removed
    QString copyFrom;       // when set, a local file that is first copied to downloadedFile
    QString compiledPath;   // where the model is installed (ModelManager::compiledURL())
    std::shared_ptr<InstallWithdrawal> withdrawal; // the GUI thread's way to call it off
};

// Unpacks, finds, compiles and stores. On every path the downloaded file and every
// temporary file or folder made on the way are removed before it returns. A previously
// installed model is replaced only by an atomic rename, after everything else succeeded,
// and only while the request has not been withdrawn.
Expected<Done> runInstallJob(const InstallRequest& request);

// The model an unpacked archive holds: the first regular file, in a depth-first walk that
// lists each folder's entries sorted by name (code-point order) and enters a folder where it
// is listed, whose suffix is exactly "onnx" or "ort". Hidden entries count; symbolic links
// are never followed. Fails with modeltext::kNoModelInArchive when there is none.
Expected<QString> firstModelIn(const QString& folder);

} // namespace skivo
