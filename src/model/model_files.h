#pragma once
// Names and removal of the temporary files and folders the download and the installation use.
#include <QString>

namespace skivo::modelfiles {

// A fresh random UUID in its 36-character upper-case form.
QString newUuidText();

// QDir::tempPath() + "/skivo-" + UUID + suffix (suffix with its dot, e.g. ".onnx").
QString newTempFile(const QString& suffix);

// QDir::tempPath() + "/skivo-x-" + UUID: the folder a zip archive is unpacked into.
QString newUnpackFolder();

// Removes a file, or a folder with everything in it; symbolic links are removed, not followed.
// Errors are ignored: the callers clean up on a best-effort basis.
void removeQuietly(const QString& path);

} // namespace skivo::modelfiles
