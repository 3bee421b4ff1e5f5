#include "model/model_compiler.h"

#include "model/onnx_graph.h"
#include "inpaint/processor_features.h"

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
    // level ALL. LaMa-sized network on 8 pinned cores against EXTENDED, paired runs: 5 % less
    // time and 4-9 % less CPU per prediction (Conv 199 instead of 156 GFLOP/s), peak 1.30 GB
    // instead of 1.02 GB, compile 2.6 s instead of 2.4 s, the same size and load (0.8 s).
    runtime::SessionSettings session = options.session;
    if (session.optimizationLevel < 0)
        session.optimizationLevel = 99;
    return runtime::compileBytesToOrt(prepared->model, ortPath, session);
}

} // namespace skivo
