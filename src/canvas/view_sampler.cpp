/*
 * Scales a four-byte-per-pixel buffer along two independent axes. An AxisTaps lists, for each
 * destination pixel, a run of consecutive source pixels and their weights. resampleRegion cuts a
 * region into bands of rows and fills them from these tables, by direct lookup in nearestRows or
 * by two weighted passes in smoothBand. The tables do not depend on the region, so a small area
 * redone later uses the same taps as a full rebuild. dependents goes the other way, from changed
 * source pixels to the destination pixels they affect.
 */
#include "canvas/view_sampler.h"

#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>

namespace skivo {

AxisTaps::AxisTaps(int spanLength, int windowStart, int windowLength, int sourceLength,
                   bool nearest)
    : nearest_(nearest) {
    const double k = static_cast<double>(spanLength) / sourceLength; // device px per source px
    first_.resize(windowLength);
    count_.resize(windowLength);
    offset_.resize(windowLength);
    // The weights of all pixels lie back to back in one array; offset_ must be taken before the
    // insert to point at this pixel's first one.
    const auto add = [&](int idx, int s0, std::initializer_list<float> w) {
        first_[idx] = s0;
        count_[idx] = static_cast<int>(w.size());
        offset_[idx] = static_cast<int>(weights_.size());
        weights_.insert(weights_.end(), w);
    };
    for (int idx = 0; idx < windowLength; ++idx) {
        const int i = windowStart + idx;
        if (nearest) {
            // Sampling at the pixel's centre: with k = 4, destination pixel 3 gives 0.875 and
            // shows source 0, pixel 4 gives 1.125 and shows source 1.
            const int s = static_cast<int>(std::floor((i + 0.5) / k));
            add(idx, std::clamp(s, 0, sourceLength - 1), {1.0f});
        } else if (k > 1.0) {
            // Finer than the source: bilinear between the two nearest source centres.
            const double c = (i + 0.5) / k - 0.5;
            // With k = 2, pixel 1 has c = 0.25 and mixes sources 0 and 1 as 0.75 and 0.25. Pixel 0
            // has c = -0.25, before the first source centre, so it takes source 0 alone; the far
            // end is treated likewise.
            const int s0 = static_cast<int>(std::floor(c));
            if (s0 < 0) {
                add(idx, 0, {1.0f});
            } else if (s0 >= sourceLength - 1) {
                add(idx, sourceLength - 1, {1.0f});
            } else {
                const float t = static_cast<float>(c - s0);
                add(idx, s0, {1.0f - t, t});
            }
        } else {
            // Coarser than the source: the average over the pixel's footprint.
            const double f0 = i / k;
            const double f1 = (i + 1) / k;
            // With k = 0.4, pixel 1 covers sources 2.5 to 5: s0 = 2, s1 = 5, overlaps 0.5, 1 and
            // 1, weights 0.2, 0.4 and 0.4. The clamps keep at least one source and stay inside the
            // buffer.
            const int s0 = std::clamp(static_cast<int>(std::floor(f0)), 0, sourceLength - 1);
            const int s1 = std::clamp(static_cast<int>(std::ceil(f1)), s0 + 1, sourceLength);
            first_[idx] = s0;
            count_[idx] = s1 - s0;
            offset_[idx] = static_cast<int>(weights_.size());
            double total = 0;
            for (int s = s0; s < s1; ++s)
                total += std::max(std::min(s + 1.0, f1) - std::max(double(s), f0), 0.0);
            for (int s = s0; s < s1; ++s) {
                const double overlap =
                    std::max(std::min(s + 1.0, f1) - std::max(double(s), f0), 0.0);
                // Dividing by the total makes the weights add up to 1, so flat areas keep their
                // brightness. If the clamped run has no overlap with the footprint, equal weights
                // avoid a division by zero.
                weights_.push_back(
                    static_cast<float>(total > 0 ? overlap / total : 1.0 / (s1 - s0)));
            }
        }
    }
}

std::pair<int, int> AxisTaps::dependents(int s0, int s1) const {
    int lo = 0;
    int hi = length();
    // first_ and the last sources are both non-decreasing along the axis.
    int a = lo, b = hi;
    // Finds the first pixel whose last source reaches s0. For five sources shown on two pixels,
    // the runs are 0 to 2 and 2 to 4, so a change to source 2 alone, [2, 3), returns {0, 2}: both
    // pixels.
    while (a < b) {
        const int m = (a + b) / 2;
        if (lastSource(m) < s0)
            a = m + 1;
        else
            b = m;
    }
    lo = a;
    a = lo;
    b = hi;
    // Finds the first pixel that starts at or after s1, which is the exclusive end. Starting from
    // lo keeps the range from turning negative.
    while (a < b) {
        const int m = (a + b) / 2;
        if (first_[m] < s1)
            a = m + 1;
        else
            b = m;
    }
    return {lo, a};
}

namespace {

inline uint32_t pack(int r, int g, int b, int a) {
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// Adding a half before truncating rounds to nearest, as weights and bytes are never negative; the
// cap catches sums that float rounding pushes too high.
inline int toByte(float v) {
    return std::min(static_cast<int>(v + 0.5f), 255);
}

void nearestRows(const SourcePixels& src, const AxisTaps& tx, const AxisTaps& ty, QRect region,
                 QImage& dest) {
    const uint32_t alphaMask = src.opaque ? 0xff000000u : 0u;
    std::vector<int> columns(region.width());
    // Byte offsets into a source row, worked out once because they are the same for each row of
    // the region.
    for (int x = 0; x < region.width(); ++x)
        columns[x] = 4 * tx.first(region.left() + x);
    for (int y = region.top(); y <= region.bottom(); ++y) {
        const uint8_t* row = src.data + ty.first(y) * src.stride;
        auto* out = reinterpret_cast<uint32_t*>(dest.scanLine(y)) + region.left();
        for (int x = 0; x < region.width(); ++x) {
            const uint8_t* p = row + columns[x];
            out[x] = pack(p[0], p[1], p[2], p[3]) | alphaMask;
        }
    }
}

// Destination rows [y0, y1) of the region: a horizontal pass over the source rows they need,
// then a vertical pass.
void smoothBand(const SourcePixels& src, const AxisTaps& tx, const AxisTaps& ty, QRect region,
                int y0, int y1, QImage& dest) {
    const int w = region.width();
    // Runs never move backwards along the axis, so the first and last rows of the band bound the
    // source rows needed. Bands may share a source row; each filters it into its own buffer.
    const int r0 = ty.first(y0);
    const int r1 = ty.lastSource(y1 - 1) + 1;
    std::vector<float> rows(size_t(r1 - r0) * w * 4);
    for (int r = r0; r < r1; ++r) {
        const uint8_t* line = src.data + r * src.stride;
        float* acc = rows.data() + size_t(r - r0) * w * 4;
        for (int x = 0; x < w; ++x, acc += 4) {
            const int dx = region.left() + x;
            const float* wt = tx.weights(dx);
            const uint8_t* p = line + 4 * tx.first(dx);
            float c0 = 0, c1 = 0, c2 = 0, c3 = 0;
            for (int t = 0, n = tx.count(dx); t < n; ++t, p += 4) {
                c0 += wt[t] * p[0];
                c1 += wt[t] * p[1];
                c2 += wt[t] * p[2];
                c3 += wt[t] * p[3];
            }
            acc[0] = c0;
            acc[1] = c1;
            acc[2] = c2;
            acc[3] = c3;
        }
    }
    std::vector<float> sum(size_t(w) * 4);
    for (int y = y0; y < y1; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const float* wt = ty.weights(y);
        for (int t = 0, n = ty.count(y); t < n; ++t) {
            // rows begins at source row r0, so the tap's row number is taken relative to it.
            const float* acc = rows.data() + size_t(ty.first(y) + t - r0) * w * 4;
            const float k = wt[t];
            for (int i = 0; i < w * 4; ++i)
                sum[i] += k * acc[i];
        }
        auto* out = reinterpret_cast<uint32_t*>(dest.scanLine(y)) + region.left();
        for (int x = 0; x < w; ++x) {
            const float* c = sum.data() + 4 * x;
            out[x] =
                pack(toByte(c[0]), toByte(c[1]), toByte(c[2]), src.opaque ? 255 : toByte(c[3]));
        }
    }
}

} // namespace

void resampleRegion(const SourcePixels& src, const AxisTaps& tx, const AxisTaps& ty, QRect region,
                    QImage& dest) {
    // Indices beyond the taps would read past their arrays.
    region &= QRect(0, 0, tx.length(), ty.length());
    if (region.isEmpty() || !src.data)
        return;
    // Large regions (a rebuild after zooming) are split into bands across the thread pool;
    // the small ones a brush stamp causes stay on the calling thread.
    constexpr int kBandRows = 32;
    constexpr qint64 kParallelArea = 256 * 1024;
    std::vector<std::pair<int, int>> bands;
    for (int y = region.top(); y <= region.bottom(); y += kBandRows)
        bands.emplace_back(y, std::min(y + kBandRows, region.bottom() + 1));
    const auto run = [&](const std::pair<int, int>& band) {
        const QRect part(region.left(), band.first, region.width(), band.second - band.first);
        if (tx.nearest() && ty.nearest())
            nearestRows(src, tx, ty, part, dest);
        else
            smoothBand(src, tx, ty, part, band.first, band.second, dest);
    };
    // A 512 x 512 region just reaches the parallel limit. Bands write separate rows, and
    // blockingMap returns only when all are done, so the references captured by run stay valid.
    if (qint64(region.width()) * region.height() >= kParallelArea && bands.size() > 1)
        QtConcurrent::blockingMap(bands, run);
    else
        std::for_each(bands.begin(), bands.end(), run);
}

} // namespace skivo
