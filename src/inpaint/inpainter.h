#pragma once
// Inpainter: fills the painted area of a photo with the network's prediction: bounding box,
// a crop of at least 512 around it, scaling to 512, threshold and dilation of the network
// mask, predict, scaling back, and a feathered blend under the user's soft mask.
#include "expected.h"
#include "model_runtime.h"
#include "pixel_image.h"
#include "shared_bytes.h"

namespace skivo::Inpainter {

// Where one run spent its time, in seconds (for skivo-cli --verbose and the benchmarks).
struct Timings {
    double cropAndScale = 0;
    double predict = 0;
    double scaleBack = 0;
    double blend = 0;
};

// image: W x H; mask: at least W * H coverage bytes. Returns a new picture of the same size
// (the caller's is never changed), or the error of the prediction.
Expected<PixelImage> run(const PixelImage& image, const SharedBytes& mask,
                         const runtime::Model& model, Timings* timings = nullptr);

} // namespace skivo::Inpainter
