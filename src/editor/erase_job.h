#pragma once
// EraseJob: what one erase hands to a worker thread, fixed when it starts. The picture and
// the mask's coverage are shared copies of the live state (nothing writes it while the
// erase runs); the job holds its own handle to the network, so the network outlives a
// manager that lets go of it meanwhile, and shares a stop switch with the editor, which
// cancels the prediction through it.
#include "base/expected.h"
#include "inpaint/inpainter.h"
#include "inpaint/model_runtime.h"
#include "imaging/pixel_image.h"
#include "base/shared_bytes.h"

#include <memory>

namespace skivo {

struct EraseJob {
    PixelImage picture;
    SharedBytes coverage;
    runtime::ModelHandle network;              // never null
    std::shared_ptr<runtime::StopSwitch> stop; // never null

    // The inpainted picture with its pass, or the pipeline's error. Any thread; touches
    // nothing else.
    Expected<Inpainter::Result> run() const;
};

} // namespace skivo
