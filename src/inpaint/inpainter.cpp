// The erase pipeline. The blend is exact single-precision arithmetic (blend_rule.h): this
// file is compiled with -ffp-contract=off.
#include "inpaint/inpainter.h"

#include "inpaint/blend_rule.h"
#include "inpaint/lama.h"
#include "inpaint/lama_io.h"
#include "imaging/resample.h"

#include <QRect>
#include <algorithm>
#include <chrono>
#include <cstring>

namespace skivo::Inpainter {
namespace {

constexpr int kSide = static_cast<int>(kNetworkSide);
constexpr double kContext = 1.8;
constexpr uint8_t kThreshold = 10;
constexpr int kDilation = 3;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Index of the first non-zero byte of p[0..n), or n. Zero stretches are skipped 32 bytes at
// a time, so an almost empty mask costs little more than reading it.
size_t firstNonZero(const uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        uint64_t w[4];
        std::memcpy(w, p + i, 32);
        if ((w[0] | w[1] | w[2] | w[3]) != 0)
            break;
    }
    for (; i < n; ++i)
        if (p[i] != 0)
            return i;
    return n;
}

// Index of the last non-zero byte of p[0..n), or n when all are zero.
size_t lastNonZero(const uint8_t* p, size_t n) {
    size_t end = n;
    for (; end >= 32; end -= 32) {
        uint64_t w[4];
        std::memcpy(w, p + end - 32, 32);
        if ((w[0] | w[1] | w[2] | w[3]) != 0)
            break;
    }
    while (end > 0) {
        --end;
        if (p[end] != 0)
            return end;
    }
    return n;
}

// Square maximum filter of side 2r + 1, its window clipped at the borders: a row pass, then
// a column pass.
std::vector<uint8_t> dilate(const std::vector<uint8_t>& mask, int width, int height, int r) {
    if (height == 0)
        return mask;
    // Row pass as the maximum of 2r + 1 shifted copies of each row: plain loops that the
    // compiler vectorises; the shifts stop at the row ends, which clips the window.
    std::vector<uint8_t> rows(mask.size());
    for (int y = 0; y < height; ++y) {
        const uint8_t* __restrict in = mask.data() + size_t(y) * width;
        uint8_t* __restrict out = rows.data() + size_t(y) * width;
        std::memcpy(out, in, size_t(width));
        for (int d = 1; d <= r && d < width; ++d) {
            for (int x = 0; x + d < width; ++x)
                out[x] = std::max(out[x], in[x + d]);
            for (int x = d; x < width; ++x)
                out[x] = std::max(out[x], in[x - d]);
        }
    }
    std::vector<uint8_t> result(mask.size());
    for (int y = 0; y < height; ++y) {
        const int top = std::max(0, y - r);
        const int bottom = std::min(height - 1, y + r);
        uint8_t* __restrict out = result.data() + size_t(y) * width;
        std::memcpy(out, rows.data() + size_t(top) * width, width);
        for (int j = top + 1; j <= bottom; ++j) {
            const uint8_t* __restrict in = rows.data() + size_t(j) * width;
            for (int x = 0; x < width; ++x)
                out[x] = std::max(out[x], in[x]);
        }
    }
    return result;
}

struct CropBuffers {
    std::vector<uint8_t> pixels; // cw x ch x 4
    std::vector<uint8_t> mask;   // cw x ch
};

CropBuffers copyCrop(const PixelImage& image, const uint8_t* mask, const Crop& c) {
    CropBuffers b;
    b.pixels.resize(size_t(c.width * c.height * 4));
    b.mask.resize(size_t(c.width * c.height));
    const uint8_t* photo = image.data.data();
    for (int64_t j = 0; j < c.height; ++j) {
        const int64_t from = (c.y + j) * image.width + c.x;
        std::memcpy(b.pixels.data() + j * c.width * 4, photo + from * 4, size_t(c.width * 4));
        std::memcpy(b.mask.data() + j * c.width, mask + from, size_t(c.width));
    }
    return b;
}

bool isScaled(const Crop& c) {
    return c.width != kSide || c.height != kSide;
}

// What the network is given: the crop at kSide x kSide and its network mask.
struct NetworkInput {
    std::vector<uint8_t> photo; // kSide x kSide x 4; the fourth byte is never read
    std::vector<uint8_t> mask;  // kSide x kSide
};

// The crop's photo and mask brought to the network's side.
Expected<NetworkInput> scaledToNetwork(std::vector<uint8_t> pixels,
                                       const std::vector<uint8_t>& mask, const Crop& c) {
    if (!isScaled(c))
        return NetworkInput{std::move(pixels), mask};
    // The fourth byte carries the mask through the one resampling: each band is resampled
    // on its own, which gives the very bytes of a separate one-band scaling.
    for (size_t p = 0; p < mask.size(); ++p)
        pixels[4 * p + 3] = mask[p];
    Expected<std::vector<uint8_t>> scaled =
        resampleBands(pixels.data(), int(c.width), int(c.height), 4, kSide, kSide);
    if (!scaled)
        return Error{QStringLiteral("Couldn't scale the picture for the network.")};
    NetworkInput input{std::move(scaled).value(), std::vector<uint8_t>(size_t(kSide) * kSide)};
    for (size_t p = 0; p < input.mask.size(); ++p)
        input.mask[p] = input.photo[4 * p + 3];
    return input;
}

// The network's mask is hard and a little wider than the painted area: thresholded, then
// dilated.
void hardenNetworkMask(std::vector<uint8_t>& mask) {
    for (uint8_t& m : mask)
        m = m > kThreshold ? 255 : 0;
    mask = dilate(mask, kSide, kSide, kDilation);
}

// The network's kSide x kSide RGBX prediction as packed RGB, as the pass keeps it.
SharedBytes packedRGB(const std::vector<uint8_t>& rgbx) {
    const size_t pixels = rgbx.size() / 4;
    SharedBytes rgb(pixels * 3);
    uint8_t* out = rgb.mutableData();
    for (size_t p = 0; p < pixels; ++p)
        std::memcpy(out + 3 * p, rgbx.data() + 4 * p, 3);
    return rgb;
}

// The prediction for one rectangle of the crop, area.width() pixels a row.
struct Patch {
    std::vector<uint8_t> pixels;
    QRect area;
};

// The painted box in the crop's coordinates (it always lies inside the crop).
QRect boxInCrop(const Box& box, const Crop& c) {
    const QRect inCrop(int(box.minX - c.x), int(box.minY - c.y), int(box.maxX - box.minX + 1),
                       int(box.maxY - box.minY + 1));
    return inCrop.intersected(QRect(0, 0, int(c.width), int(c.height)));
}

// The prediction at the crop's size where the blend reads it: only the painted box is
// scaled back (outside it the mask is 0 and nothing is blended).
Expected<Patch> scaledBack(std::vector<uint8_t> prediction, const Crop& c, const QRect& box) {
    if (!isScaled(c))
        return Patch{std::move(prediction), QRect(0, 0, kSide, kSide)};
    Expected<std::vector<uint8_t>> back =
        resampleBandsArea(prediction.data(), kSide, kSide, 4, int(c.width), int(c.height), box);
    if (!back)
        return Error{QStringLiteral("Couldn't scale the prediction back to the picture.")};
    return Patch{std::move(back).value(), box};
}

// Blends the prediction into the photo over `box` of the crop, which the patch covers;
// outside the box the mask is 0 and nothing would change.
void blendPatch(uint8_t* photo, int64_t photoWidth, const Crop& c, const uint8_t* cropMask,
                const QRect& box, const Patch& patch) {
    const Blend::Weights& w = Blend::Weights::table();
    const QRect& area = patch.area;
    for (int64_t j = box.top(); j <= box.bottom(); ++j) {
        uint8_t* row = photo + ((c.y + j) * photoWidth + c.x) * 4;
        const uint8_t* m = cropMask + j * c.width;
        const uint8_t* q = patch.pixels.data() + (j - area.top()) * area.width() * 4;
        for (int64_t l = box.left(); l <= box.right(); ++l) {
            if (m[l] == 0)
                continue;
            const float f = w.f[m[l]];
            const float keep = w.keep[m[l]];
            uint8_t* px = row + l * 4;
            const uint8_t* pq = q + (l - area.left()) * 4;
            for (int k = 0; k < 3; ++k) // the fourth byte is never written
                px[k] = Blend::blendSample<uint8_t>(f, keep, px[k], pq[k]);
        }
    }
}

} // namespace

std::optional<Box> boundingBox(const uint8_t* mask, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const size_t total = size_t(width) * size_t(height);
    const size_t first = firstNonZero(mask, total);
    if (first == total)
        return std::nullopt;
    const size_t last = lastNonZero(mask, total);
    Box box;
    box.minY = int64_t(first) / width;
    box.maxY = int64_t(last) / width;
    box.minX = width;
    box.maxX = -1;
    // Each row is read only left of the box so far and right of it: the columns that can
    // still widen it.
    for (int64_t y = box.minY; y <= box.maxY; ++y) {
        const uint8_t* row = mask + y * width;
        if (box.minX > 0) {
            const size_t lo = firstNonZero(row, size_t(box.minX));
            if (int64_t(lo) < box.minX)
                box.minX = int64_t(lo);
        }
        const int64_t from = box.maxX + 1;
        if (from < width) {
            const size_t rest = size_t(width - from);
            const size_t hi = lastNonZero(row + from, rest);
            if (hi != rest)
                box.maxX = from + int64_t(hi);
        }
    }
    return box;
}

Crop cropAround(const Box& box, int64_t width, int64_t height) {
    const int64_t bw = box.maxX - box.minX + 1;
    const int64_t bh = box.maxY - box.minY + 1;
    const double g = static_cast<double>(std::max(bw, bh)) * kContext;
    const int64_t side = std::max(static_cast<int64_t>(g), kNetworkSide);
    Crop c;
    c.width = std::min(side, width);
    c.height = std::min(side, height);
    c.x = std::max(std::min((box.minX + box.maxX) / 2 - c.width / 2, width - c.width), int64_t(0));
    c.y =
        std::max(std::min((box.minY + box.maxY) / 2 - c.height / 2, height - c.height), int64_t(0));
    return c;
}

std::optional<Crop> cropFor(int64_t width, int64_t height, const uint8_t* mask) {
    const std::optional<Box> box = boundingBox(mask, width, height);
    if (!box)
        return std::nullopt;
    return cropAround(*box, width, height);
}

Expected<Result> run(const PixelImage& image, const SharedBytes& mask, const runtime::Model& model,
                     Timings* timings, const runtime::StopSwitch* stop) {
    Timings t;
    const int64_t W = image.width;
    const int64_t H = image.height;
    if (W <= 0 || H <= 0)
        return Result{image, std::nullopt};
    if (mask.size() < size_t(W * H) || image.data.size() < size_t(W * H * 4))
        return Error{QStringLiteral("The mask doesn't match the picture.")};

    Clock::time_point start = Clock::now();
    const std::optional<Box> box = boundingBox(mask.data(), W, H);
    if (!box)
        return Result{image, std::nullopt}; // nothing painted: the network is not used
    const Crop c = cropAround(*box, W, H);
    CropBuffers crop = copyCrop(image, mask.data(), c);
    Expected<NetworkInput> input = scaledToNetwork(std::move(crop.pixels), crop.mask, c);
    if (!input)
        return input.error();
    hardenNetworkMask(input->mask);
    t.cropAndScale = secondsSince(start);

    start = Clock::now();
    Expected<std::vector<uint8_t>> predicted =
        Lama::predict(model, input->photo.data(), input->mask.data(), stop);
    t.predict = secondsSince(start);
    if (!predicted) {
        if (timings)
            *timings = t;
        return predicted.error();
    }

    start = Clock::now();
    SharedBytes prediction = packedRGB(predicted.value());
    const QRect painted = boxInCrop(*box, c);
    Expected<Patch> patch = scaledBack(std::move(predicted).value(), c, painted);
    if (!patch)
        return patch.error();
    t.scaleBack = secondsSince(start);

    start = Clock::now();
    PixelImage result = image;
    uint8_t* out = result.data.mutableData(); // the caller's bytes are never written
    blendPatch(out, W, c, crop.mask.data(), painted, patch.value());
    t.blend = secondsSince(start);
    if (timings)
        *timings = t;
    return Result{std::move(result),
                  ErasePass{c, std::move(prediction), SharedBytes(std::move(crop.mask))}};
}

} // namespace skivo::Inpainter
