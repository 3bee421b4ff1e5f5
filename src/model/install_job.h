#pragma once
// The installation's background work: turns a downloaded or local file (an ONNX model, an
// ORT model or a zip archive holding one) into the installed "LaMa.ort". It touches no ModelManager
// state, so it can run on any thread.
#include "base/expected.h"
#include "model/install_withdrawal.h"

#include <QString>
#include <memory>

namespace skivo {

struct InstallRequest {
    QString downloadedFile; // the download's file in the temporary folder or empty; removed
    QString localFile;      // else a local file, read where it lies and never moved or changed
    QString compiledPath;   // where the model is installed (ModelManager::compiledURL())
    std::shared_ptr<InstallWithdrawal> withdrawal; // the GUI thread's way to call it off
};

// Unpacks, finds, compiles, checks and stores. A file in the ORT format (by its content,
// whatever its name) is not compiled again. ONNX Runtime reads a model in its own folder:
// a local file where it lies, a downloaded one moved into a private folder first, so that
// external weights are never looked up in the shared temporary folder. Every candidate is
// loaded and bound before it may replace the installed model. On every path the downloaded
// file and every temporary file or folder made on the way are removed before it returns. A
// previously installed model is replaced only by an atomic rename, after everything else
// succeeded, and only while the request has not been withdrawn. A file refused as a model
// fails with modeltext::fileNotAModel (a local file) or notAModel (a download) and the cause;
// every other failure (the file isn't there or isn't a regular file, can't be read, a folder
// can't be made, a move or the disk) with its own sentence.
Expected<Done> runInstallJob(const InstallRequest& request);

// The model an unpacked archive holds: the first regular file, in a depth-first walk that
// lists each folder's entries sorted by name (code-point order) and enters a folder where it
// is listed, whose suffix is exactly "onnx" or "ort". Hidden entries count, except what
// macOS adds to its zips (the "__MACOSX" folder, "._" resource stubs); symbolic links are
// never followed. Fails with modeltext::kNoModelInArchive when there is none.
Expected<QString> firstModelIn(const QString& folder);

} // namespace skivo
