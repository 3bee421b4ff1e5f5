#pragma once
// The installation's background work: turns a downloaded file (an ONNX model, an ORT model
// or a zip archive holding one) into the installed "LaMa.ort". It touches no ModelManager
// state, so it can run on any thread.
#include "expected.h"

#include <QString>

namespace skivo {

inline const char* const kNoModelInArchive = "The archive doesn't contain an ONNX model.";

struct InstallRequest {
    QString downloadedFile; // "skivo-" + UUID + ".onnx" in the temporary folder; always removed
    QString copyFrom;       // when set, a local file that is first copied to downloadedFile
    QString compiledPath;   // where the model is installed (ModelManager::compiledURL())
};

// Unpacks, finds, compiles and stores. On every path the downloaded file and every
// temporary file or folder made on the way are removed before it returns. A previously
// installed model is replaced only by an atomic rename, after everything else succeeded.
Expected<Done> runInstallJob(const InstallRequest& request);

// The model an unpacked archive holds: the first regular file, in a depth-first walk that
// lists each folder's entries sorted by name (code-point order) and enters a folder where it
// is listed, whose suffix is exactly "onnx" or "ort". Hidden entries count; symbolic links
// are never followed. Empty when there is none.
QString firstModelIn(const QString& folder);

} // namespace skivo
