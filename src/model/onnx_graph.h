#pragma once
// Every call of Skivo into the ONNX library (Debian's libonnx, the protobuf model and its
// checker) lives behind this interface (onnx_graph.cpp): the graph passes run while a
// downloaded model is compiled for this machine.
#include "base/expected.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace skivo::onnxgraph {

struct Rewritten {
    QByteArray model; // the whole rewritten model, serialised; empty when nothing changed
    int einsums = 0;  // Einsum nodes that became MatMul
};

// Reads the .onnx model and rewrites each two-input Einsum that is a plain contraction (one
// summed index, every other index kept, no "...", no index twice in a term) into Transpose,
// Unsqueeze and MatMul, which ONNX Runtime runs at the machine's MatMul rate; any other
// equation is left as it is. The result passes ONNX's checker, else nothing is rewritten. A
// model with external weights is left alone, since its bytes alone would lose them.
Expected<Rewritten> rewriteEinsums(const QString& onnxPath);

// Metadata entries (key, value) of the model, each replacing one of the same key.
using Metadata = std::vector<std::pair<std::string, std::string>>;

// The model as it is compiled: its Einsums rewritten as rewriteEinsums does when `einsums`
// is set (kept when the rewrite fails the checker), and the metadata entries set. The
// result's model is empty, and the file to be compiled as it is, only when there is nothing
// to change or the model has external weights.
Expected<Rewritten> prepareForCompile(const QString& onnxPath, bool einsums,
                                      const Metadata& metadata);

} // namespace skivo::onnxgraph
