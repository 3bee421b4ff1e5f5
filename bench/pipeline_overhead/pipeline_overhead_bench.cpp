// How much the erase pipeline costs around the network: Inpainter::run on a 3072 x 2304
// photo, minus its prediction time, divided by the time of one memcpy of the photo. Three
// boxes: 100 x 50 (crop 512, no scaling), 400 x 150 (crop 720, scaled to 512 and back by
// Lanczos) and 680 x 400 (crop 1224, scaled back by more than twice: bicubic).
//
//   pipeline_overhead_bench [MODEL.onnx]   (default: the generated identity test model)
#include "bench_smoke.h"
#include "imaging/image_source.h"
#include "inpaint/inpainter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t kWidth = 3072;
constexpr int64_t kHeight = 2304;
// The crops need the full photo size; a smoke run only repeats less.
const int kRuns = skivo::bench::sized(31, 1);

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

skivo::PixelImage makePhoto() {
    std::vector<uint8_t> bytes(size_t(kWidth * kHeight * 4));
    for (int64_t y = 0; y < kHeight; ++y)
        for (int64_t x = 0; x < kWidth; ++x) {
            uint8_t* p = bytes.data() + (y * kWidth + x) * 4;
            p[0] = uint8_t(x * 3 + y);
            p[1] = uint8_t(y * 2 + x / 7);
            p[2] = uint8_t(x ^ y);
            p[3] = 255;
        }
    return {kWidth, kHeight, skivo::SharedBytes(std::move(bytes))};
}

// One soft-edged box, as a brush leaves it: full coverage inside, a ramp at the border.
skivo::SharedBytes makeMask(int64_t x0, int64_t y0, int64_t w, int64_t h) {
    std::vector<uint8_t> mask(size_t(kWidth * kHeight), 0);
    for (int64_t y = y0; y < y0 + h; ++y)
        for (int64_t x = x0; x < x0 + w; ++x) {
            const int64_t edge = std::min({x - x0, x0 + w - 1 - x, y - y0, y0 + h - 1 - y});
            mask[size_t(y * kWidth + x)] = uint8_t(std::min<int64_t>(255, 40 + edge * 40));
        }
    return skivo::SharedBytes(std::move(mask));
}

// One memcpy of the photo into a buffer already in memory (the yardstick), and the copy the
// pipeline makes for its result, into a new buffer (shown for reference).
double memcpySeconds(const skivo::PixelImage& photo, std::vector<uint8_t>& into) {
    const auto start = Clock::now();
    std::memcpy(into.data(), photo.data.data(), into.size());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double newCopySeconds(const skivo::PixelImage& photo) {
    const uint8_t* bytes = photo.data.data();
    const auto start = Clock::now();
    std::vector<uint8_t> copy(bytes, bytes + photo.data.size());
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    volatile uint8_t sink = copy[copy.size() / 2]; // keep the copy
    (void)sink;
    return s;
}

struct Figures {
    double overhead = 0; // run minus predict, median
    double predict = 0;
    skivo::Inpainter::Timings parts;
};

Figures measure(const skivo::PixelImage& photo, const skivo::SharedBytes& mask,
                const skivo::runtime::Model& model) {
    std::vector<double> overhead, predict, crop, back, blend;
    for (int i = 0; i < kRuns; ++i) {
        skivo::Inpainter::Timings t;
        const auto start = Clock::now();
        const auto result = skivo::Inpainter::run(photo, mask, model, &t);
        const double total = std::chrono::duration<double>(Clock::now() - start).count();
        if (!result.ok()) {
            std::fprintf(stderr, "run failed: %s\n", qPrintable(result.error().message));
            std::exit(2);
        }
        overhead.push_back(total - t.predict);
        predict.push_back(t.predict);
        crop.push_back(t.cropAndScale);
        back.push_back(t.scaleBack);
        blend.push_back(t.blend);
    }
    Figures f;
    f.overhead = median(overhead);
    f.predict = median(predict);
    f.parts = {median(crop), f.predict, median(back), median(blend)};
    return f;
}

void print(const char* name, const Figures& f, double copy) {
    std::printf("%s: overhead %.2f ms (crop and scale %.2f, scale back %.2f, blend and copy "
                "%.2f), predict %.2f ms, ratio %.2f\n",
                name, f.overhead * 1e3, f.parts.cropAndScale * 1e3, f.parts.scaleBack * 1e3,
                f.parts.blend * 1e3, f.predict * 1e3, f.overhead / copy);
}

} // namespace

int main(int argc, char** argv) {
    skivo::initImaging();
    const QString modelPath = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                       : QStringLiteral(SKIVO_FIXTURE_DIR "/lama_identity.onnx");
    const skivo::Expected<skivo::runtime::ModelHandle> loaded = skivo::runtime::load(modelPath);
    if (!loaded) {
        std::fprintf(stderr, "can't load %s: %s\n", qPrintable(modelPath),
                     qPrintable(loaded.error().message));
        return 2;
    }
    const skivo::runtime::ModelHandle model = loaded.value();
    const skivo::PixelImage photo = makePhoto();
    const skivo::SharedBytes small = makeMask(1500, 1100, 100, 50);
    const skivo::SharedBytes wide = makeMask(1300, 1000, 400, 150);
    const skivo::SharedBytes large = makeMask(1200, 900, 680, 400);
    if (skivo::Inpainter::cropFor(kWidth, kHeight, small.data())->width != 512 ||
        skivo::Inpainter::cropFor(kWidth, kHeight, wide.data())->width != 720 ||
        skivo::Inpainter::cropFor(kWidth, kHeight, large.data())->width != 1224) {
        std::fprintf(stderr, "unexpected crop sizes\n");
        return 2;
    }

    measure(photo, small, *model); // warm-up: sessions, allocator, libvips
    const Figures f512 = measure(photo, small, *model);
    const Figures f720 = measure(photo, wide, *model);
    const Figures f1224 = measure(photo, large, *model);
    std::vector<uint8_t> target(photo.data.size(), 1);
    std::vector<double> copies, newCopies;
    for (int i = 0; i < kRuns; ++i) {
        copies.push_back(memcpySeconds(photo, target));
        newCopies.push_back(newCopySeconds(photo));
    }
    const double copy = median(copies);

    std::printf("photo %lld x %lld (%.1f MB), %d runs each, medians\n", (long long)kWidth,
                (long long)kHeight, double(photo.data.size()) / 1e6, kRuns);
    std::printf("memcpy of the photo: %.2f ms (into a new buffer: %.2f ms)\n", copy * 1e3,
                median(newCopies) * 1e3);
    print("box 100 x 50, crop 512", f512, copy);
    print("box 400 x 150, crop 720", f720, copy);
    print("box 680 x 400, crop 1224", f1224, copy);
    std::printf("pipeline_overhead: crop512_vs_memcpy=%.2f crop720_vs_memcpy=%.2f "
                "crop1224_vs_memcpy=%.2f\n",
                f512.overhead / copy, f720.overhead / copy, f1224.overhead / copy);
    return 0;
}
