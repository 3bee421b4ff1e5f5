#pragma once
// Compiling a model for this machine, as the installation does: the graph passes first
// (onnx_graph), then ONNX Runtime's optimisation into the ORT format.
#include "expected.h"
#include "model_runtime.h"

#include <QString>

namespace skivo {

struct CompileOptions {
    bool rewriteEinsums = true; // the benchmark compares with the pass off
    runtime::SessionSettings session{};
};

// Compiles the .onnx model at onnxPath into the ORT format at ortPath. A model the graph
// pass cannot read or does not change is compiled as it is, so that ONNX Runtime's own
// message tells what is wrong with a broken one.
Expected<Done> compileModel(const QString& onnxPath, const QString& ortPath,
                            const CompileOptions& options = {});

} // namespace skivo
