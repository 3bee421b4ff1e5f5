#pragma once
// Whether an erase can run with the model manager as it is now: the network to run it with,
// or the sentence that tells the user why not. GUI thread (it reads the manager).
#include "base/expected.h"
#include "model/model_manager.h"
#include "inpaint/model_runtime.h"

namespace skivo {

inline const char* const kDownloadFirst =
    "Download the inpainting model first (see the banner above the canvas).";
inline const char* const kStillLoading = "The model is still loading. Try again in a moment.";

// The loaded network when the manager is ready with one. Errors: kStillLoading while it
// loads, the failure text itself when it failed, kDownloadFirst otherwise (nothing
// installed, a download running, or ready without a network).
Expected<runtime::ModelHandle> networkForErase(const ModelManager& lama);

} // namespace skivo
