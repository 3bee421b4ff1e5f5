#pragma once
// The sentence for a write that a full disk refused, shared by everything that writes files
// (exports, model installs, downloads); path is the file or folder being written.
#include <QString>

namespace skivo {

inline QString noSpaceMessage(const QString& path) {
    return QStringLiteral("No space left on the disk (%1).").arg(path);
}

} // namespace skivo
