// The round-stamp rows built for CPUs with AVX2: this file alone is compiled with -mavx2, without fused
// multiply-add and with -ffp-contract=off, so every lane rounds as in the four-lane build. A batch of eight
// lanes is two groups of four, each placed from its own start as the four-lane build places it; the rows
// take two such batches side by side, so a small tip's row is mostly one pass.
#include <immintrin.h>

#include "RoundStampRows.h"

namespace {

struct Vec8 {
    __m256 v;
};
inline Vec8 operator+(Vec8 a, Vec8 b) {
    return {_mm256_add_ps(a.v, b.v)};
}
inline Vec8 operator-(Vec8 a, Vec8 b) {
    return {_mm256_sub_ps(a.v, b.v)};
}
inline Vec8 operator*(Vec8 a, Vec8 b) {
    return {_mm256_mul_ps(a.v, b.v)};
}
inline Vec8 operator/(Vec8 a, Vec8 b) {
    return {_mm256_div_ps(a.v, b.v)};
}
// As the SSE instructions of the four-lane build: the second operand when either is NaN.
inline Vec8 Min(Vec8 a, Vec8 b) {
    return {_mm256_min_ps(a.v, b.v)};
}
inline Vec8 Max(Vec8 a, Vec8 b) {
    return {_mm256_max_ps(a.v, b.v)};
}
inline Vec8 Sqrt(Vec8 a) {
    return {_mm256_sqrt_ps(a.v)};
}
// The predicates of SSE's cmpltps, cmpgtps and cmpeqps.
inline Vec8 Less(Vec8 a, Vec8 b) {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)};
}
inline Vec8 Greater(Vec8 a, Vec8 b) {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OS)};
}
inline Vec8 Equal(Vec8 a, Vec8 b) {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)};
}
inline Vec8 Select(Vec8 mask, Vec8 a, Vec8 b) {
    return {_mm256_blendv_ps(b.v, a.v, mask.v)};
}
inline bool AnySet(Vec8 mask) {
    return _mm256_movemask_ps(mask.v) != 0;
}

// Four registers of two pixels each (pixels 2i and 2i + 1 in register i) to channel lanes and back, within
// each 128-bit half: lane (half h, index i) of a channel holds pixel 2i + h.
inline void Transpose(__m256 (&r)[4]) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpacklo_ps(r[2], r[3]);
    const __m256 t2 = _mm256_unpackhi_ps(r[0], r[1]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const auto low = [](__m256 a, __m256 b) {
        return _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
    };
    const auto high = [](__m256 a, __m256 b) {
        return _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
    };
    r[0] = low(t0, t1), r[1] = high(t0, t1), r[2] = low(t2, t3), r[3] = high(t2, t3);
}

// Which floats of register i belong to the n real pixels.
inline __m256i RealPixels(int n, int i) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n - 2 * i), _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
}

// Four doubles as RowSpansAtOnce takes them.
struct FourDoubles {
    using T = __m256d;
    static constexpr int kRows = 4;
    static T Splat(double x) { return _mm256_set1_pd(x); }
    static T Iota() { return _mm256_setr_pd(0, 1, 2, 3); }
    static T Sqrt(T x) { return _mm256_sqrt_pd(x); }
    static T Floor(T x) { return _mm256_round_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static T Ceil(T x) { return _mm256_round_pd(x, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC); }
    static T Max(T x, T bound) { return _mm256_max_pd(x, bound); }
    static T Min(T x, T bound) { return _mm256_min_pd(x, bound); }
    static T Positive(T x, bool any) { return any ? _mm256_cmp_pd(x, Splat(0.0), _CMP_GT_OQ) : Splat(0.0); }
    static void Store(int* out, T reached, T x) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(_mm256_and_pd(x, reached)));
    }
};

struct EightLanes {
    using V = Vec8;
    static constexpr int kWidth = 8;
    static V Splat(float x) { return {_mm256_set1_ps(x)}; }
    static void Spans(const RowGeometry& g, int y0, RowSpans& spans) {
        RowSpansAtOnce<FourDoubles>(g, y0, spans);
    }
    // Lane (h, i) is pixel 2i + h: group i / 2, place 2 (i % 2) + h within it. Both groups' starts are worked
    // in double at once and rounded to float, as RowGeometry::U and V do one at a time.
    static void Place(const RowGeometry& g, double cy, double dy, int x, V& u, V& v) {
        // Whole numbers: the sums are exact.
        const __m256d at = _mm256_add_pd(_mm256_set1_pd(x), _mm256_setr_pd(0, 4, 0, 4));
        const __m256d start =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_setr_pd(g.a, g.a, g.b, g.b), at),
                                        _mm256_setr_pd(cy, cy, dy, dy)),
                          _mm256_setr_pd(g.e, g.e, g.f, g.f));
        const __m256 starts = _mm256_castps128_ps256(_mm256_cvtpd_ps(start));
        const __m256 places = _mm256_setr_ps(0, 2, 0, 2, 1, 3, 1, 3);
        u.v = _mm256_add_ps(_mm256_permutevar8x32_ps(starts, _mm256_setr_epi32(0, 0, 1, 1, 0, 0, 1, 1)),
                            _mm256_mul_ps(places, _mm256_set1_ps(g.du)));
        v.v = _mm256_add_ps(_mm256_permutevar8x32_ps(starts, _mm256_setr_epi32(2, 2, 3, 3, 2, 2, 3, 3)),
                            _mm256_mul_ps(places, _mm256_set1_ps(g.dv)));
    }
    // Lanes past the n real pixels read as clear pixels and are not written back.
    static void Load(const PF_PixelFloat* p, int n, V (&c)[4]) {
        __m256 r[4];
        const float* f = &p->alpha;
        for (int i = 0; i < 4; ++i)
            r[i] = n == kWidth ? _mm256_loadu_ps(f + 8 * i) : _mm256_maskload_ps(f + 8 * i, RealPixels(n, i));
        Transpose(r);
        for (int i = 0; i < 4; ++i) c[i].v = r[i];
    }
    // A group the tip misses is written back as it was read.
    static void Store(V (&c)[4], const V (&before)[4], V hit, PF_PixelFloat* p, int n) {
        const V drawn = GroupAny(hit);
        __m256 r[4];
        for (int i = 0; i < 4; ++i) r[i] = Select(drawn, c[i], before[i]).v;
        Transpose(r);
        float* f = &p->alpha;
        for (int i = 0; i < 4; ++i)
            if (n == kWidth)
                _mm256_storeu_ps(f + 8 * i, r[i]);
            else
                _mm256_maskstore_ps(f + 8 * i, RealPixels(n, i), r[i]);
    }
    // Each lane set where any lane of its group of four is: group 0 is lanes (h, 0) and (h, 1), group 1 lanes
    // (h, 2) and (h, 3).
    static V GroupAny(V m) {
        const __m256 pairs = _mm256_or_ps(m.v, _mm256_permute_ps(m.v, _MM_SHUFFLE(2, 3, 0, 1)));
        return {_mm256_or_ps(pairs, _mm256_permute2f128_ps(pairs, pairs, 0x01))};
    }
};

}  // namespace

void DrawRoundStampRowsAvx2(const RoundStampJob& job, std::int32_t top, std::int32_t bottom) {
    DrawRows<TwiceLanes<EightLanes>>(job, top, bottom);
}
