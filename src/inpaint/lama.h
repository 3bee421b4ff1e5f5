#pragma once
// Lama: photo and mask bytes in, one prediction, RGBA bytes out. Accepts image (pixel
// buffer) and float multi-array features for every input and the output.
#include "base/expected.h"
#include "inpaint/model_runtime.h"

#include <cstdint>
#include <vector>

namespace skivo::Lama {

// rgba: n * n * 4 bytes (A unread); mask: n * n bytes; n = the bound size (512). The result
// is n * n * 4 bytes with A = 255, or a LamaError / the runtime's own message. `stop` is
// handed to the runtime's prediction.
Expected<std::vector<uint8_t>> predict(const runtime::Model& model, const uint8_t* rgba,
                                       const uint8_t* mask,
                                       const runtime::StopSwitch* stop = nullptr);

} // namespace skivo::Lama
