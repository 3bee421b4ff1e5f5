#pragma once
// Files a test writes for itself and reads back.
#include <QByteArray>
#include <QString>

namespace skivo::test {

// A path for the test's own files, in the isolated home but outside its data, settings,
// cache and temporary folders, so resetHome() leaves them.
QString scratchPath(const QString& name);

// The whole file, or empty when it cannot be read.
QByteArray readFile(const QString& path);
// Writes the bytes as the whole file; false when that failed.
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace skivo::test
