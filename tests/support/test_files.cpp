/*
 * Resolves names against the isolated home's root and moves whole files to and from byte arrays.
 */
#include "test_files.h"

#include "isolated_home.h"

#include <QFile>

namespace skivo::test {

QString scratchPath(const QString& name) {
    return isolatedHome().root.filePath(name);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Opening empties an existing file; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace skivo::test
