#pragma once
// Where a test finds what the build made and what the source tree holds; CTest passes the
// folders in the environment (cmake/Skivo.cmake).
#include <QString>

namespace skivo::test {

// A generated test model from $SKIVO_FIXTURES ("lama_identity.onnx", "external/model.onnx").
QString fixture(const QString& name);
// A file of the source tree ($SKIVO_SOURCE_DIR), e.g. "tests/model/make_zip.py".
QString sourcePath(const QString& relative);
// A file of the build tree ($SKIVO_BINARY_DIR), e.g. "bin/skivo-cli".
QString buildPath(const QString& relative);

} // namespace skivo::test
