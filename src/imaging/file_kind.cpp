/*
 * A single stat sorts the path, so a dangling link or an unsearchable folder also counts as
 * missing.
 */
#include "imaging/file_kind.h"

#include <QFile>
#include <sys/stat.h>

namespace skivo {

FileKind fileKindOf(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return FileKind::missing;
    return S_ISREG(info.st_mode) ? FileKind::regular : FileKind::other;
}

} // namespace skivo
