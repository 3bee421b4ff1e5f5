#pragma once
// The processor features a compiled model's layout depends on. A model compiled at ONNX
// Runtime's highest level carries them (model_compiler records them, model_runtime checks them
// when it loads the file), so that a file copied to another machine is refused instead of run.
#include <string>

namespace skivo::runtime {

// The model metadata entry that holds the record.
inline const char* const kCompiledForKey = "skivo.compiled_for";

// This processor's architecture and features, e.g. "x86-64 sse4.1 avx avx2 fma avx512f ...".
// The same machine always gives the same text.
std::string processorFeatures();

} // namespace skivo::runtime
