/*
 * Turns the manager's state and model handle into either a network to run or a displayable error.
 */
#include "editor/erase_readiness.h"

namespace skivo {

Expected<runtime::ModelHandle> networkForErase(const ModelManager& lama) {
    const ModelManager::State state = lama.state();
    // A handle held in another state is not returned; that state picks the error.
    if (runtime::ModelHandle network = lama.model(); network && state.kind == ModelState::ready)
        return network;
    switch (state.kind) {
    case ModelState::loading:
        return Error{QString::fromUtf8(kStillLoading)};
    case ModelState::failed:
        return Error{state.message};
    // Reached with ready only when the handle was null.
    case ModelState::notDownloaded:
    case ModelState::downloading:
    case ModelState::ready:
        break;
    }
    return Error{QString::fromUtf8(kDownloadFirst)};
}

} // namespace skivo
