#pragma once
// Compiling a model for this machine, as the installation does: the graph passes first
// (onnx_graph), then ONNX Runtime's optimisation into the ORT format.
#include "base/expected.h"
#include "inpaint/model_runtime.h"

#include <QString>
#include <optional>
#include <string>

namespace skivo {

struct CompileOptions {
    bool rewriteEinsums = true; // the benchmark compares with the pass off
    runtime::SessionSettings session{};
    // The processor features written into the file instead of this machine's (tests).
    std::optional<std::string> processorRecord{};
};

// Compiles the .onnx model at onnxPath into the ORT format at ortPath, laid out for this
// processor (level ALL) and recording its features (processor_features.h). A model the graph
// pass cannot read, or one with external weights, is compiled as it is at the portable
// level, so that ONNX Runtime's own message tells what is wrong with a broken one.
Expected<Done> compileModel(const QString& onnxPath, const QString& ortPath,
                            const CompileOptions& options = {});

} // namespace skivo
