#include "model_compiler.h"

#include "onnx_graph.h"

namespace skivo {

Expected<Done> compileModel(const QString& onnxPath, const QString& ortPath,
                            const CompileOptions& options) {
    // The Fourier units' Einsums ran at about a tenth of the convolutions' rate; as MatMul
    // they run at the machine's.
    if (options.rewriteEinsums)
        if (Expected<onnxgraph::Rewritten> rewritten = onnxgraph::rewriteEinsums(onnxPath);
            rewritten && rewritten->einsums > 0)
            return runtime::compileBytesToOrt(rewritten->model, ortPath, options.session);
    return runtime::compileToOrt(onnxPath, ortPath, options.session);
}

} // namespace skivo
