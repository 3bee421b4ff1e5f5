#pragma once
// Names and removal of the temporary files and folders the download and the installation use.
// Every name carries the process id of its owner (PID below), so that the start-up clean-up
// (abandoned_files.h) can tell the files of a killed process from those of a running one; the
// forms are owned_names.h's.
#include <QString>

namespace skivo::modelfiles {

// QDir::tempPath() + "/skivo-" + PID + "-" + UUID + suffix (suffix ".onnx" or ".ort").
QString newTempFile(const QString& suffix);

// QDir::tempPath() + "/skivo-x-" + PID + "-" + UUID: the folder a zip archive is unpacked into.
QString newUnpackFolder();

// installed + ".new-" + PID + "-" + UUID: where a new model waits beside the installed one.
QString newStagedFile(const QString& installed);

// Whether the disk of folder has fewer than `needed` bytes free: after a write that failed
// with another library's words, this tells a full disk from a real error.
bool lacksSpace(const QString& folder, qint64 needed);

// Removes a file, or a folder with everything in it; symbolic links are removed, not followed.
// Errors are ignored: the callers clean up on a best-effort basis.
void removeQuietly(const QString& path);

} // namespace skivo::modelfiles
