#pragma once
// A model file loaded and bound the way Skivo uses it: the installation checks every
// candidate with it before the candidate may replace the installed model, and the manager
// loads the installed model with it.
#include "expected.h"
#include "model_runtime.h"

#include <QString>

namespace skivo {

// ONNX Runtime's load, then the LaMa binding; either's message on failure.
Expected<runtime::ModelHandle> loadBoundModel(const QString& path);

} // namespace skivo
