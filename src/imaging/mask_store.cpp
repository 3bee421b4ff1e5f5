#include "imaging/mask_store.h"

#include "imaging/soft_disc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace skivo {

namespace {

MaskStore::Tint& tintSetting() {
    static MaskStore::Tint tint;
    return tint;
}

// The overlay pixel of every coverage value in the current tint, as the four bytes R, G, B, A
// in one word.
std::array<uint32_t, 256> makeTintTable() {
    std::array<uint32_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        uint8_t px[4];
        MaskStore::tint(uint8_t(c), px);
        std::memcpy(&t[size_t(c)], px, 4);
    }
    return t;
}

std::array<uint32_t, 256>& tintTableStorage() {
    static std::array<uint32_t, 256> table = makeTintTable();
    return table;
}

const std::array<uint32_t, 256>& tintTable() {
    return tintTableStorage();
}

// Clamps before converting so that a far-away (but finite) disc cannot overflow.
int64_t toIndex(float v) {
    return int64_t(std::clamp(v, -1.0e9f, 1.0e9f));
}

// Spans from the closed form are used only where single precision (under 0.01 pixel of
// error in a distance there) is far finer than their safety margin; elsewhere every pixel
// goes through the exact rule.
constexpr float kSpanLimit = 65536.0f;
constexpr double kSpanMargin = 0.25;

constexpr int kChunk = 256;

// Maximum blending of `count` coverage values into a run of pixels: only pixels whose
// coverage rises are written, and their overlay pixels with them.
void raiseRun(uint8_t* gray, uint8_t* overlay, const uint8_t* values, int count) {
    const auto& tints = tintTable();
    int k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= count; k += 16) {
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + k));
        const __m128i wanted = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k));
        const __m128i raised = _mm_max_epu8(old, wanted);
        const int kept = _mm_movemask_epi8(_mm_cmpeq_epi8(raised, old));
        if (kept == 0xffff)
            continue; // the usual case inside a stroke: nothing rises
        _mm_storeu_si128(reinterpret_cast<__m128i*>(gray + k), raised);
        for (unsigned rising = ~unsigned(kept) & 0xffffu; rising; rising &= rising - 1) {
            const int i = k + std::countr_zero(rising);
            std::memcpy(overlay + 4 * i, &tints[values[i]], 4);
        }
    }
#endif
    for (; k < count; ++k)
        if (gray[k] < values[k]) {
            gray[k] = values[k];
            std::memcpy(overlay + 4 * k, &tints[values[k]], 4);
        }
}

// A run of fully covered pixels.
void raiseRunFull(uint8_t* gray, uint8_t* overlay, int64_t count) {
    static const std::array<uint8_t, kChunk> full = [] {
        std::array<uint8_t, kChunk> a;
        a.fill(255);
        return a;
    }();
    for (int64_t done = 0; done < count; done += kChunk)
        raiseRun(gray + done, overlay + 4 * done, full.data(),
                 int(std::min<int64_t>(count - done, kChunk)));
}

// The pixels a disc can touch, clamped to the store: columns x0..x1, rows y0..y1; empty
// when the disc lies wholly outside.
struct Reach {
    int64_t x0, x1, y0, y1;
    bool empty() const { return x1 < x0 || y1 < y0; }
};

Reach reachOf(float px, float py, float r, int64_t width, int64_t height) {
    return Reach{std::max<int64_t>(0, toIndex(std::floor(px - r))),
                 std::min<int64_t>(width - 1, toIndex(std::ceil(px + r))),
                 std::max<int64_t>(0, toIndex(std::floor(py - r))),
                 std::min<int64_t>(height - 1, toIndex(std::ceil(py + r)))};
}

#if defined(__SSE2__)
// A disc touches a short piece of many rows far apart in memory: asks for a coming row's
// columns early so that its cache misses overlap with this row's work. Always inlined: GCC
// takes a function that only prefetches for one without effects and drops its calls.
[[gnu::always_inline]] inline void prefetchRow(const uint8_t* gray, const uint8_t* overlay,
                                               int64_t start, int64_t span) {
    for (int64_t b = 0; b < span; b += 64)
        _mm_prefetch(reinterpret_cast<const char*>(gray + start + b), _MM_HINT_T0);
    for (int64_t b = 0; b < 4 * span; b += 64)
        _mm_prefetch(reinterpret_cast<const char*>(overlay + 4 * start + b), _MM_HINT_T0);
}
#endif

// One row's pixels of the store, from its first column on.
struct Row {
    uint8_t* gray;
    uint8_t* overlay;
};

// The disc's exact coverage on columns from..to of a row whose centre lies dy from the
// disc's, raised into the row a chunk at a time.
void raiseSoft(const SoftDisc& disc, float dy, int64_t from, int64_t to, const Row& row) {
    uint8_t values[kChunk];
    while (from <= to) {
        const int count = int(std::min<int64_t>(to - from + 1, kChunk));
        uint8_t* run = row.gray + from;
        // Where an earlier disc of the stroke already covered everything fully, no value
        // can rise: skip the square roots.
        if (!std::all_of(run, run + count, [](uint8_t c) { return c == 255; })) {
            softDiscRow(disc, dy, from, count, values);
            raiseRun(run, row.overlay + 4 * from, values, count);
        }
        from += count;
    }
}

// Where one row of a disc within columns x0..x1 needs work, by the closed form: columns
// whose centres are surely (by kSpanMargin) outside the disc get 0 and need no square root,
// nor do those surely inside its opaque core, which get 255; only the band between them goes
// through the exact rule.
struct RowSpans {
    int64_t first = 1, last = 0; // the columns the disc may touch; none when first > last
    int64_t coreFirst = 1,
            coreLast = 0; // its fully covered columns; none when coreFirst > coreLast
    bool hasCore() const { return coreFirst <= coreLast; }
};

RowSpans rowSpans(const SoftDisc& disc, float dy, int64_t x0, int64_t x1) {
    RowSpans spans;
    const double px = double(disc.centreX);
    const double ady = std::abs(double(dy));
    const double outer = double(disc.radius) + kSpanMargin;
    if (ady >= outer)
        return spans; // the whole row lies outside: every value is 0
    const double halfOut = std::sqrt(outer * outer - ady * ady);
    spans.first = std::max(x0, int64_t(std::floor(px - halfOut - 0.5)));
    spans.last = std::min(x1, int64_t(std::ceil(px + halfOut - 0.5)));
    const double core = double(disc.inner) - kSpanMargin;
    if (core <= ady)
        return spans;
    const double halfIn = std::sqrt(core * core - ady * ady);
    // Empty when the core misses the clamped box on this row.
    spans.coreFirst = std::max(spans.first, int64_t(std::ceil(px - halfIn - 0.5)));
    spans.coreLast = std::min(spans.last, int64_t(std::floor(px + halfIn - 0.5)));
    return spans;
}

void raiseSpans(const SoftDisc& disc, float dy, int64_t x0, int64_t x1, const Row& row) {
    const RowSpans spans = rowSpans(disc, dy, x0, x1);
    if (!spans.hasCore()) {
        raiseSoft(disc, dy, spans.first, spans.last, row);
        return;
    }
    raiseSoft(disc, dy, spans.first, spans.coreFirst - 1, row);
    raiseRunFull(row.gray + spans.coreFirst, row.overlay + 4 * spans.coreFirst,
                 spans.coreLast - spans.coreFirst + 1);
    raiseSoft(disc, dy, spans.coreLast + 1, spans.last, row);
}

// The eraser's rule, c x (1 - d / 255) truncated in single precision as the brush's values
// are, for every disc value d and coverage c: kept[d][c].
using KeptTable = std::array<std::array<uint8_t, 256>, 256>;
const KeptTable& keptTable() {
    static const KeptTable table = [] {
        KeptTable t{};
        for (int d = 0; d < 256; ++d)
            for (int c = 0; c < 256; ++c)
                t[size_t(d)][size_t(c)] = uint8_t(float(c) * (1.0f - float(d) / 255.0f));
        return t;
    }();
    return table;
}

// Lowers a run of pixels by the disc values `values`. Every non-zero value lowers every
// non-zero coverage, so exactly the pixels with both are written, and their overlay pixels.
void lowerRun(uint8_t* gray, uint8_t* overlay, const uint8_t* values, int count) {
    const auto& tints = tintTable();
    const auto& kept = keptTable();
    for (int k = 0; k < count; ++k)
        if (gray[k] != 0 && values[k] != 0) {
            const uint8_t c = kept[values[k]][gray[k]];
            gray[k] = c;
            std::memcpy(overlay + 4 * k, &tints[c], 4);
        }
}

// The disc's exact values on columns from..to of a row, lowered into the row a chunk at a
// time; chunks with nothing painted need no square roots.
void lowerSoft(const SoftDisc& disc, float dy, int64_t from, int64_t to, const Row& row) {
    uint8_t values[kChunk];
    while (from <= to) {
        const int count = int(std::min<int64_t>(to - from + 1, kChunk));
        uint8_t* run = row.gray + from;
        if (!std::all_of(run, run + count, [](uint8_t c) { return c == 0; })) {
            softDiscRow(disc, dy, from, count, values);
            lowerRun(run, row.overlay + 4 * from, values, count);
        }
        from += count;
    }
}

void lowerSpans(const SoftDisc& disc, float dy, int64_t x0, int64_t x1, const Row& row) {
    const RowSpans spans = rowSpans(disc, dy, x0, x1);
    if (!spans.hasCore()) {
        lowerSoft(disc, dy, spans.first, spans.last, row);
        return;
    }
    lowerSoft(disc, dy, spans.first, spans.coreFirst - 1, row);
    // A value of 255 leaves nothing; the overlay of no coverage is transparent.
    const int64_t core = spans.coreLast - spans.coreFirst + 1;
    std::memset(row.gray + spans.coreFirst, 0, size_t(core));
    std::memset(row.overlay + 4 * spans.coreFirst, 0, size_t(4 * core));
    lowerSoft(disc, dy, spans.coreLast + 1, spans.last, row);
}

// Visits the rows of one disc, clamped to the store, with `spans` (the closed form) or, where
// single precision is too coarse for it, `soft` (every pixel through the exact rule). Returns
// the pixel rectangle visited; empty, with nothing touched, when the disc lies wholly outside.
template <auto spans, auto soft>
QRect visitDisc(double x, double y, double radius, double feather, SharedBytes& coverage,
                uint8_t* overlay, int64_t width, int64_t height) {
    const float px = float(x);
    const float py = float(y);
    const float r = float(radius);
    const float v = float(std::max(radius * feather, 1.0));
    // Pointer positions and brush sizes are always finite; anything else paints nothing
    // rather than turning into undefined conversions.
    if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(r) || !std::isfinite(v))
        return QRect();
    const Reach reach = reachOf(px, py, r, width, height);
    if (reach.empty())
        return QRect();

    const SoftDisc disc{px, r, r - v, v};
    uint8_t* gray = coverage.mutableData();
    const bool closedForm =
        std::abs(px) < kSpanLimit && std::abs(py) < kSpanLimit && r < kSpanLimit;
    for (int64_t y = reach.y0; y <= reach.y1; ++y) {
        const float dy = (float(y) + 0.5f) - py;
        const int64_t base = y * width;
#if defined(__SSE2__)
        if (y + 2 <= reach.y1)
            prefetchRow(gray, overlay, base + 2 * width + reach.x0, reach.x1 - reach.x0 + 1);
#endif
        const Row row{gray + base, overlay + 4 * base};
        if (closedForm)
            spans(disc, dy, reach.x0, reach.x1, row);
        else
            soft(disc, dy, reach.x0, reach.x1, row);
    }
    return QRect(int(reach.x0), int(reach.y0), int(reach.x1 - reach.x0 + 1),
                 int(reach.y1 - reach.y0 + 1));
}

} // namespace

MaskStore::MaskStore(int64_t width, int64_t height)
    : width_(width), height_(height), gray_(size_t(width * height), 0),
      overlay_(std::make_unique<uint8_t[]>(size_t(4 * width * height))) {}

void MaskStore::tint(uint8_t c, uint8_t out[4]) {
    const Tint& t = tintSetting();
    const float a = float(c) * t.opacity;
    out[0] = uint8_t(a * t.red);
    out[1] = uint8_t(a * t.green);
    out[2] = uint8_t(a * t.blue);
    out[3] = uint8_t(a);
}

void MaskStore::setTint(const Tint& tint) {
    auto within = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    tintSetting() =
        Tint{within(tint.red), within(tint.green), within(tint.blue), within(tint.opacity)};
    tintTableStorage() = makeTintTable();
}

MaskStore::Tint MaskStore::currentTint() {
    return tintSetting();
}

void MaskStore::retint() {
    const size_t count = size_t(width_ * height_);
    SharedBytes own(count, 0);
    std::memcpy(own.mutableData(), gray_.data(), count);
    set(own);
}

QRect MaskStore::stamp(double x, double y, double radius, double feather) {
    const QRect visited = visitDisc<raiseSpans, raiseSoft>(x, y, radius, feather, gray_,
                                                           overlay_.get(), width_, height_);
    if (!visited.isEmpty())
        hasPaint_ = true;
    return visited;
}

QRect MaskStore::unstamp(double x, double y, double radius, double feather) {
    return visitDisc<lowerSpans, lowerSoft>(x, y, radius, feather, gray_, overlay_.get(), width_,
                                            height_);
}

void MaskStore::refreshHasPaint() {
    // Eight bytes at a time, a block of them OR-ed together before each test: a full read
    // of the largest mask costs a fraction of a millisecond, not a byte-wise scan's several.
    constexpr size_t kWords = 512;
    const uint8_t* gray = gray_.data();
    const size_t count = gray_.size();
    size_t at = 0;
    for (; at + 8 * kWords <= count; at += 8 * kWords) {
        uint64_t any = 0;
        for (size_t w = 0; w < kWords; ++w) {
            uint64_t word;
            std::memcpy(&word, gray + at + 8 * w, 8);
            any |= word;
        }
        if (any != 0) {
            hasPaint_ = true;
            return;
        }
    }
    hasPaint_ = std::any_of(gray + at, gray + count, [](uint8_t c) { return c != 0; });
}

void MaskStore::set(const SharedBytes& bytes) {
    const size_t count = size_t(width_ * height_);
    if (bytes.size() == count) {
        gray_ = bytes; // shared until the next write
    } else {
        // Exactly width * height entries: extra bytes are dropped, missing ones are 0.
        SharedBytes own(count, 0);
        if (!bytes.empty())
            std::memcpy(own.mutableData(), bytes.data(), std::min(count, bytes.size()));
        gray_ = own;
    }
    const auto& tints = tintTable();
    const uint8_t* gray = gray_.data();
    uint8_t* overlay = overlay_.get();
    bool painted = false;
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(overlay + 4 * i, &tints[gray[i]], 4);
        painted = painted || gray[i] != 0;
    }
    hasPaint_ = painted;
}

void MaskStore::clear() {
    const size_t count = size_t(width_ * height_);
    gray_ = SharedBytes(count, 0);
    std::memset(overlay_.get(), 0, 4 * count);
    hasPaint_ = false;
}

} // namespace skivo
