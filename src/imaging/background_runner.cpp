#include "background_runner.h"

#include "vips_wrap.h"

namespace skivo {

void BackgroundRunner::workerDone() {
    vipsThreadDone();
}

} // namespace skivo
