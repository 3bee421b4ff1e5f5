#pragma once
// Inpainter: fills the painted area of a photo with the network's prediction: bounding box,
// a crop of at least 512 around it, scaling to 512, threshold and dilation of the network
// mask, predict, scaling back, and a feathered blend under the user's soft mask.
#include "inpaint/crop_box.h"
#include "inpaint/erase_pass.h"
#include "base/expected.h"
#include "inpaint/model_runtime.h"
#include "imaging/pixel_image.h"
#include "base/shared_bytes.h"

#include <cstdint>
#include <optional>

namespace skivo::Inpainter {

// Where one run spent its time, in seconds (for skivo-cli --verbose and the benchmarks).
struct Timings {
    double cropAndScale = 0;
    double predict = 0;
    double scaleBack = 0;
    double blend = 0;
};

// The bounding box of the non-zero bytes of a width x height mask; nothing when none is.
std::optional<Box> boundingBox(const uint8_t* mask, int64_t width, int64_t height);
// The crop around a box: 1.8 times its longer side, at least 512, centred on the box where
// the photo allows, always inside the photo.
Crop cropAround(const Box& box, int64_t width, int64_t height);
// Both together; nothing when the mask is empty.
std::optional<Crop> cropFor(int64_t width, int64_t height, const uint8_t* mask);

// What one run made: the new picture and the record of the pass (none when nothing was
// painted and the network was not used).
struct Result {
    PixelImage picture;
    std::optional<ErasePass> pass;
};

// image: W x H; mask: at least W * H coverage bytes. Returns a new picture of the same size
// (the caller's is never changed) with its pass, or the error of the prediction. `stop` can
// end the prediction early (the run then fails with runtime::kPredictionStopped).
Expected<Result> run(const PixelImage& image, const SharedBytes& mask, const runtime::Model& model,
                     Timings* timings = nullptr, const runtime::StopSwitch* stop = nullptr);

} // namespace skivo::Inpainter
