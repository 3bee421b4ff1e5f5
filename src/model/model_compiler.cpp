#include "model_compiler.h"

#include "onnx_graph.h"
#include "processor_features.h"

namespace skivo {

Expected<Done> compileModel(const QString& onnxPath, const QString& ortPath,
                            const CompileOptions& options) {
    // The Fourier units' Einsums ran at about a tenth of the convolutions' rate; as MatMul
    // they run at the machine's.
    const std::string record = options.processorRecord.value_or(runtime::processorFeatures());
    Expected<onnxgraph::Rewritten> prepared = onnxgraph::prepareForCompile(
        onnxPath, options.rewriteEinsums, {{runtime::kCompiledForKey, record}});
    if (!prepared || prepared->model.isEmpty())
        return runtime::compileToOrt(onnxPath, ortPath, options.session);
    // The file says which processor it was laid out for, so it may hold the NCHWc layout of
    // level ALL, which this machine runs faster (bench/erase_speed).
    runtime::SessionSettings session = options.session;
    if (session.optimizationLevel < 0)
        session.optimizationLevel = 99;
    return runtime::compileBytesToOrt(prepared->model, ortPath, session);
}

} // namespace skivo
