#pragma once
// The names of every temporary file and folder Skivo makes, and the one test that recognises
// them. Each name carries its owner's process id and a random part, so that a later Skivo can
// tell what a killed one left behind from what a running one still uses, and from anything
// else that happens to start with "skivo-" (a user's "skivo-holiday-photos" folder):
//   temporary file    "skivo-" + PID + "-" + UUID + suffix   (suffix ".onnx", ".ort", ".icc")
//   unpack folder     "skivo-x-" + PID + "-" + UUID
//   staged model      INSTALLED + ".new-" + PID + "-" + UUID
//   partial export    "." + NAME (at most 64 bytes of it) + "." + PID + "-" + 8 hex + ".skivo"
// UUID is the 36-character upper-case form (8-4-4-4-12 hexadecimal digits).
#include <QString>
#include <optional>

namespace skivo::owned {

enum class Kind { temporaryFile, unpackFolder, stagedModel, partialExport };

// A fresh random UUID in its 36-character upper-case form.
QString uuidText();

// QDir::tempPath() + "/" + a temporary file's name; suffix is one of the suffixes above.
QString temporaryFile(const QString& suffix);
// QDir::tempPath() + "/" + an unpack folder's name.
QString unpackFolder();
// Where a new model waits beside the installed one.
QString stagedModel(const QString& installed);
// The hidden file an export is written into beside its target before the rename: bounded in
// length whatever the target's name (a 255-byte name still has room for its partial file).
QString partialExport(const QString& target);

// The owner's process id when `name` (a name without folder) is exactly of the kind's form;
// none for every other name. stagedModel's form is that of the installed file's name
// `installedName`.
std::optional<long long> ownerOf(const QString& name, Kind kind,
                                 const QString& installedName = QString());

// Whether no process of that id runs any more (one that runs as another user still does).
bool hasEnded(long long pid);

// Removes every entry of `folder` whose name is exactly of the kind's form, whose owner has
// ended, that belongs to this user and is of the kind's type (a regular file; a real folder
// for unpack folders, with everything in it). Nothing else is touched; errors are ignored.
void removeAbandonedIn(const QString& folder, Kind kind, const QString& installedName = QString());

} // namespace skivo::owned
