/*
 * Computes the coverage bytes of one row of a soft disc. valueAt holds the rule for a single
 * pixel; softDiscRow applies it to four pixels at a time where SSE2 is available and leaves the
 * rest to valueAt. A change to the arithmetic of one path must be made in the other too, or bytes
 * within a row would differ.
 */
#include "imaging/soft_disc.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skivo {

namespace {

uint8_t valueAt(const SoftDisc& disc, float dy, int64_t col) {
    // Distances are taken to the pixel's centre: column 10 with centreX 10.5 gives dx 0.
    const float dx = (float(col) + 0.5f) - disc.centreX;
    const float d = std::sqrt(dy * dy + dx * dx);
    if (d <= disc.inner)
        return 255;
    if (d >= disc.radius)
        return 0;
    // With inner 6, edge 4 and d 8, t is 0.5 and the result 127.5, cut to 127.
    const float t = (d - disc.inner) / disc.edge;
    return uint8_t((1.0f - t * t * (3.0f - 2.0f * t)) * 255.0f);
}

} // namespace

void softDiscRow(const SoftDisc& disc, float dy, int64_t firstCol, int count, uint8_t* out) {
    int k = 0;
#if defined(__SSE2__)
    // Four pixels at a time with the same IEEE single-precision operations in the same
    // order (square root and division are exactly rounded), so the bytes are identical.
    const __m128 dy2 = _mm_set1_ps(dy * dy);
    const __m128 cx = _mm_set1_ps(disc.centreX);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 inner = _mm_set1_ps(disc.inner);
    const __m128 radius = _mm_set1_ps(disc.radius);
    const __m128 edge = _mm_set1_ps(disc.edge);
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f), three = _mm_set1_ps(3.0f);
    const __m128 full = _mm_set1_ps(255.0f);
    for (; k + 4 <= count; k += 4) {
        const int64_t c = firstCol + k;
        // _mm_set_ps takes the highest lane first, so column c lands in lane 0 and is stored at
        // out[k].
        const __m128 cols = _mm_set_ps(float(c + 3), float(c + 2), float(c + 1), float(c));
        const __m128 dx = _mm_sub_ps(_mm_add_ps(cols, half), cx);
        const __m128 d = _mm_sqrt_ps(_mm_add_ps(dy2, _mm_mul_ps(dx, dx)));
        // Lanes outside the falling band get a t beyond 0..1 here; the masks below replace their
        // values.
        const __m128 t = _mm_div_ps(_mm_sub_ps(d, inner), edge);
        const __m128 smooth = _mm_mul_ps(_mm_mul_ps(t, t), _mm_sub_ps(three, _mm_mul_ps(two, t)));
        __m128 value = _mm_mul_ps(_mm_sub_ps(one, smooth), full);
        const __m128 core = _mm_cmple_ps(d, inner);
        const __m128 outside = _mm_cmpge_ps(d, radius);
        value = _mm_andnot_ps(outside, value);
        value = _mm_or_ps(_mm_and_ps(core, full), _mm_andnot_ps(core, value)); // core first
        const __m128i bytes = _mm_cvttps_epi32(value); // truncation toward zero
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), bytes);
        for (int i = 0; i < 4; ++i)
            out[k + i] = uint8_t(lanes[i]);
    }
#endif
    // With a count of 10, the SSE2 loop does 8 pixels and this one the last 2.
    for (; k < count; ++k)
        out[k] = valueAt(disc, dy, firstCol + k);
}

} // namespace skivo
