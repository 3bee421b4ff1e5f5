/*
 * Joins a folder named by an environment variable with a relative path; with the variable unset,
 * the path starts at the file system's root.
 */
#include "test_paths.h"

namespace skivo::test {

namespace {
QString under(const char* variable, const QString& relative) {
    return qEnvironmentVariable(variable) + QLatin1Char('/') + relative;
}
} // namespace

QString fixture(const QString& name) {
    return under("SKIVO_FIXTURES", name);
}

QString sourcePath(const QString& relative) {
    return under("SKIVO_SOURCE_DIR", relative);
}

QString buildPath(const QString& relative) {
    return under("SKIVO_BINARY_DIR", relative);
}

} // namespace skivo::test
