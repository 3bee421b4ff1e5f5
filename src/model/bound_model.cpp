/*
 * Hands out a loaded model only after a trial binding succeeds.
 */
#include "bound_model.h"

#include "lama_io.h"

namespace skivo {

Expected<runtime::ModelHandle> loadBoundModel(const QString& path) {
    Expected<runtime::ModelHandle> model = runtime::load(path);
    if (!model)
        return model.error();
    // Only success matters here; io itself is dropped.
    if (auto io = LamaIO::bind(**model); !io)
        return io.error();
    return model;
}

} // namespace skivo
