#include "editor/erase_job.h"

#include <exception>

namespace skivo {

// The pipeline reports its failures as values; anything thrown below it still ends as a
// failed erase instead of taking the process down from a worker thread.
Expected<Inpainter::Result> EraseJob::run() const {
    try {
        return Inpainter::run(picture, coverage, *network, nullptr, stop.get());
    } catch (const std::exception& e) {
        return Error{QString::fromUtf8(e.what())};
    }
}

} // namespace skivo
