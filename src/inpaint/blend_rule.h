#pragma once
// The one blend rule of an erase, shared by the working picture and the full-size render:
// the weight of a coverage byte, and the blend of a photo sample with a prediction sample
// under it. Exact single-precision arithmetic: every file that includes this is compiled
// with -ffp-contract=off and every product is held in its own float, so no multiply-add is
// fused and the results are the same on every machine.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace skivo::Blend {

// The blend weight of coverage c: a ramp reaching 1 at c = 170, then smoothstep.
inline float weight(uint8_t c) {
    const float ramp = static_cast<float>(c) / 255.0f;
    const float scaled = ramp * 1.5f;
    const float f0 = std::min(scaled, 1.0f);
    const float square = f0 * f0;
    const float twice = 2.0f * f0;
    const float rest = 3.0f - twice;
    return square * rest;
}

// The weight of every coverage byte, and its complement.
struct Weights {
    float f[256];
    float keep[256]; // 1 - f
    Weights() {
        for (int c = 0; c < 256; ++c) {
            f[c] = weight(uint8_t(c));
            keep[c] = 1.0f - f[c];
        }
    }
    static const Weights& table() {
        static const Weights w;
        return w;
    }
};

// (1 - f) * p + f * q + 0.5, each product rounded to float on its own, then clamped to the
// sample's range and truncated. 8-bit and 16-bit samples use the same formula.
template <class Sample> Sample blendSample(float f, float keep, Sample p, Sample q) {
    constexpr float top = static_cast<float>(std::numeric_limits<Sample>::max());
    const float fromPhoto = keep * static_cast<float>(p);
    const float fromPrediction = f * static_cast<float>(q);
    const float sum = fromPhoto + fromPrediction;
    const float v = sum + 0.5f;
    if (!(v < top))
        return std::numeric_limits<Sample>::max();
    if (v < 0.0f)
        return 0;
    return static_cast<Sample>(v);
}

} // namespace skivo::Blend
