// Times MaskStore::stamp on a 3072 x 2304 mask: single discs of the default 48-pixel brush
// and of a 400-pixel brush, and one 30-pixel drag segment stamped the way the canvas does
// it (discs every max(radius * 0.2, 1) pixels, n = ceil(d / spacing), n + 1 discs); and the
// eraser's unstamp the same ways over a mask painted half strong everywhere.
#include "bench_smoke.h"
#include "imaging/mask_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace skivo;
using skivo::bench::sized;
using Clock = std::chrono::steady_clock;

namespace {

const int64_t kWidth = sized<int64_t>(3072, 640);
const int64_t kHeight = sized<int64_t>(2304, 480);
const int kRounds = sized(7, 1);
const int kQuickRounds = sized(15, 2);
constexpr double kFeather = 0.35;

double microsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Median of `rounds` timings of `work` on a fresh mask (made outside the timing, blank or
// all of it at coverage `painted`), each divided by `per`.
template <class Work>
double medianMicros(int rounds, double per, Work&& work, uint8_t painted = 0) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto mask = std::make_unique<MaskStore>(kWidth, kHeight);
        if (painted != 0)
            mask->set(SharedBytes(size_t(kWidth * kHeight), painted)); // not shared afterwards
        const auto start = Clock::now();
        work(*mask);
        times.push_back(microsSince(start) / per);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Which way the brush works.
using Brush = QRect (MaskStore::*)(double, double, double, double);
constexpr Brush kPaint = &MaskStore::stamp;
constexpr Brush kEraser = &MaskStore::unstamp;
constexpr uint8_t kHalfStrong = 128;

// Discs at random places of a fresh mask: every disc paints (or erases) mostly new pixels.
double discMicros(double diameter, int count, Brush brush = kPaint) {
    const double radius = diameter / 2;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> xs(0, kWidth), ys(0, kHeight);
    return medianMicros(
        kRounds, count,
        [&](MaskStore& mask) {
            for (int i = 0; i < count; ++i)
                (mask.*brush)(xs(rng), ys(rng), radius, kFeather);
        },
        brush == kEraser ? kHalfStrong : 0);
}

// One segment of a drag, continuing a stroke: the segments chain across the mask.
double segmentMicros(double diameter, double length, int count, Brush brush = kPaint) {
    const double radius = std::max(diameter / 2, 0.5);
    const double spacing = std::max(radius * 0.2, 1.0);
    const int n = int(std::ceil(length / spacing));
    return medianMicros(
        kRounds, count,
        [&](MaskStore& mask) {
            double x = 100, y = 300;
            for (int s = 0; s < count; ++s) {
                const double nx = x + length * 0.8, ny = y + length * 0.6; // 30 px diagonal
                for (int i = 0; i <= n; ++i) {
                    const double t = double(i) / n;
                    (mask.*brush)(x + (nx - x) * t, y + (ny - y) * t, radius, kFeather);
                }
                x = nx > kWidth - 100 ? 100 : nx;
                y = ny > kHeight - 100 ? 300 : ny;
            }
        },
        brush == kEraser ? kHalfStrong : 0);
}

// The first disc of a stroke after an undo snapshot took the coverage: one copy of it.
double firstDiscAfterSnapshotMicros() {
    return medianMicros(kQuickRounds, 1, [&](MaskStore& mask) {
        mask.stamp(500, 500, 24, kFeather);
        const SharedBytes snapshot = mask.gray();
        mask.stamp(600, 600, 24, kFeather);
    });
}

// The end of an eraser stroke that took everything away: the whole coverage read to find
// that nothing is left. One mask throughout, its memory touched before the timing as a
// painted and erased one is.
double emptyCheckMicros() {
    MaskStore mask(kWidth, kHeight);
    mask.refreshHasPaint();
    std::vector<double> times;
    for (int i = 0; i < kQuickRounds; ++i) {
        const auto start = Clock::now();
        mask.refreshHasPaint();
        times.push_back(microsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    const int discs = sized(4000, 20), largeDiscs = sized(300, 5);
    const int segments = sized(2000, 10), largeSegments = sized(200, 5);
    const double disc48 = discMicros(48, discs);
    const double disc400 = discMicros(400, largeDiscs);
    const double segment30 = segmentMicros(48, 30, segments);
    const double segment30large = segmentMicros(400, 30, largeSegments);
    const double firstDisc = firstDiscAfterSnapshotMicros();
    const double eraser48 = discMicros(48, discs, kEraser);
    const double eraser400 = discMicros(400, largeDiscs, kEraser);
    const double eraserSegment30 = segmentMicros(48, 30, segments, kEraser);
    const double emptyCheck = emptyCheckMicros();
    std::printf("mask %lld x %lld, feather %.2f\n", (long long)kWidth, (long long)kHeight,
                kFeather);
    std::printf("disc 48 px: %.2f us\n", disc48);
    std::printf("disc 400 px: %.1f us\n", disc400);
    std::printf("30 px segment, 48 px brush (8 discs): %.2f us\n", segment30);
    std::printf("30 px segment, 400 px brush (2 discs): %.1f us\n", segment30large);
    std::printf("first 48 px disc after a snapshot (copies the coverage): %.0f us\n", firstDisc);
    std::printf("eraser disc 48 px over coverage 128: %.2f us\n", eraser48);
    std::printf("eraser disc 400 px: %.1f us\n", eraser400);
    std::printf("eraser 30 px segment, 48 px brush: %.2f us\n", eraserSegment30);
    std::printf("eraser stroke's end over an empty mask (reads all coverage): %.0f us\n",
                emptyCheck);
    std::printf("stamp: disc48_us=%.2f disc400_us=%.1f segment30_us=%.2f eraser48_us=%.2f "
                "eraser400_us=%.1f eraser_segment30_us=%.2f eraser_end_us=%.0f\n",
                disc48, disc400, segment30, eraser48, eraser400, eraserSegment30, emptyCheck);
}
