#pragma once
// A model file loaded and bound the way Skivo uses it: the installation checks every
// candidate with it before the candidate may replace the installed model, and the manager
// loads the installed model with it.
#include "base/expected.h"
#include "inpaint/model_runtime.h"

#include <QString>

namespace skivo {

// ONNX Runtime's load, then the LaMa binding; either's message on failure.
Expected<runtime::ModelHandle> loadBoundModel(const QString& path);

// Whether the bound output has the size every erase needs. An output that declares it
// exactly passes as it is; one with a dynamic or another size is tried once, on a blank
// photo and an empty mask, and fails with the prediction's own sentence ("Unexpected output
// size.") when its answer does not fit. `stop` ends the trial early.
Expected<Done> checkOutputSize(const runtime::Model& model,
                               const runtime::StopSwitch* stop = nullptr);

} // namespace skivo
