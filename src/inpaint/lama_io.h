#pragma once
// Binding of a LaMa network's inputs and output: which input takes the photo, which the
// mask, which output is read, and the side of the square network input.
#include "base/expected.h"
#include "inpaint/model_runtime.h"

#include <QString>
#include <cstdint>

namespace skivo {

// An error the inpainting engine or the installation detects itself: one sentence.
struct LamaError : Error {
    explicit LamaError(QString text) : Error{std::move(text)} {}
};

// A feature name that isn't valid UTF-8 or holds control characters; the name itself is not
// quoted, since it cannot be shown as it is.
inline const char* const kOddFeatureName =
    "The model has an input or output whose name isn't plain UTF-8 text.";

// The side of the square the pipeline feeds the network; the only side Skivo binds.
inline constexpr int64_t kNetworkSide = 512;

struct LamaIO {
    QString imageName;
    QString maskName;
    QString outputName;
    int64_t size = kNetworkSide;

    static Expected<LamaIO> bind(const runtime::Model& model);
};

} // namespace skivo
