#pragma once
// What a path names, told from its type alone, before anything opens it: opening a named pipe
// blocks until a writer comes, and a device can be read for ever. Every file Skivo did not
// just create itself (a photo, a model to install, the installed model, the settings) is
// checked so before it is opened.
#include <QString>

namespace skivo {

enum class FileKind { missing, regular, other };

// The kind of what path names, through links (a link to a regular file is regular).
FileKind fileKindOf(const QString& path);

inline bool isRegularFile(const QString& path) {
    return fileKindOf(path) == FileKind::regular;
}

} // namespace skivo
