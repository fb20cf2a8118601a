// The round-stamp rows built for CPUs with AVX-512 (F, VL, BW, DQ): this file alone is compiled with those,
// without fused multiply-add and with -ffp-contract=off, so every lane rounds as in the four-lane build.
// Sixteen pixels are drawn at once, four groups of four, each placed from its own start as the four-lane
// build places it: a small tip's row is mostly one batch.
// GCC 12's AVX-512 intrinsics start their results from an undefined register, which it then reports as
// maybe used uninitialized.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <array>
#include <cstdint>

#include "RoundStampRows.h"

namespace {

struct Vec16 {
    __m512 v;
};
struct Mask16 {
    __mmask16 m;
};
inline Vec16 operator+(Vec16 a, Vec16 b) {
    return {_mm512_add_ps(a.v, b.v)};
}
inline Vec16 operator-(Vec16 a, Vec16 b) {
    return {_mm512_sub_ps(a.v, b.v)};
}
inline Vec16 operator*(Vec16 a, Vec16 b) {
    return {_mm512_mul_ps(a.v, b.v)};
}
inline Vec16 operator/(Vec16 a, Vec16 b) {
    return {_mm512_div_ps(a.v, b.v)};
}
// As the SSE instructions of the four-lane build: the second operand when either is NaN.
inline Vec16 Min(Vec16 a, Vec16 b) {
    return {_mm512_min_ps(a.v, b.v)};
}
inline Vec16 Max(Vec16 a, Vec16 b) {
    return {_mm512_max_ps(a.v, b.v)};
}
inline Vec16 Sqrt(Vec16 a) {
    return {_mm512_sqrt_ps(a.v)};
}
// The predicates of SSE's cmpltps, cmpgtps and cmpeqps.
inline Mask16 Less(Vec16 a, Vec16 b) {
    return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_LT_OS)};
}
inline Mask16 Greater(Vec16 a, Vec16 b) {
    return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_GT_OS)};
}
inline Mask16 Equal(Vec16 a, Vec16 b) {
    return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_EQ_OQ)};
}
inline Vec16 Select(Mask16 mask, Vec16 a, Vec16 b) {
    return {_mm512_mask_blend_ps(mask.m, b.v, a.v)};
}
inline bool AnySet(Mask16 mask) {
    return mask.m != 0;
}

// Four registers of four pixels each (pixels 4i to 4i + 3 in register i) to channel lanes and back, within
// each 128-bit quarter: lane (quarter q, index i) of a channel holds pixel 4i + q.
inline void Transpose(__m512 (&r)[4]) {
    const __m512 t0 = _mm512_unpacklo_ps(r[0], r[1]), t1 = _mm512_unpacklo_ps(r[2], r[3]);
    const __m512 t2 = _mm512_unpackhi_ps(r[0], r[1]), t3 = _mm512_unpackhi_ps(r[2], r[3]);
    const auto low = [](__m512 a, __m512 b) {
        return _mm512_castpd_ps(_mm512_unpacklo_pd(_mm512_castps_pd(a), _mm512_castps_pd(b)));
    };
    const auto high = [](__m512 a, __m512 b) {
        return _mm512_castpd_ps(_mm512_unpackhi_pd(_mm512_castps_pd(a), _mm512_castps_pd(b)));
    };
    r[0] = low(t0, t1), r[1] = high(t0, t1), r[2] = low(t2, t3), r[3] = high(t2, t3);
}

// The floats of the n real pixels of a batch: register i in bits 16i to 16i + 15.
inline std::uint64_t RealFloats(int n) {
    return n >= 16 ? ~std::uint64_t(0) : (std::uint64_t(1) << (4 * n)) - 1;
}

// The floats of each set of groups (bit i: group i, which is register i).
constexpr std::array<std::uint64_t, 16> kGroupFloats = [] {
    std::array<std::uint64_t, 16> floats{};
    for (unsigned groups = 0; groups < 16; ++groups)
        for (int i = 0; i < 4; ++i)
            if (groups >> i & 1u) floats[groups] |= std::uint64_t(0xFFFF) << (16 * i);
    return floats;
}();

inline __mmask16 InRegister(std::uint64_t floats, int i) {
    return __mmask16(floats >> (16 * i));
}

// Eight doubles as RowSpansAtOnce takes them.
struct EightDoubles {
    using T = __m512d;
    static constexpr int kRows = 8;
    static T Splat(double x) { return _mm512_set1_pd(x); }
    static T Iota() { return _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7); }
    static T Sqrt(T x) { return _mm512_sqrt_pd(x); }
    static T Floor(T x) { return _mm512_roundscale_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static T Ceil(T x) { return _mm512_roundscale_pd(x, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC); }
    static T Max(T x, T bound) { return _mm512_max_pd(x, bound); }
    static T Min(T x, T bound) { return _mm512_min_pd(x, bound); }
    static __mmask8 Positive(T x, bool any) {
        return any ? _mm512_cmp_pd_mask(x, Splat(0.0), _CMP_GT_OQ) : 0;
    }
    static void Store(int* out, __mmask8 reached, T x) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_maskz_cvttpd_epi32(reached, x));
    }
};

struct SixteenLanes {
    using V = Vec16;
    static constexpr int kWidth = 16;
    static V Splat(float x) { return {_mm512_set1_ps(x)}; }
    static void Spans(const RowGeometry& g, int y0, RowSpans& spans) {
        RowSpansAtOnce<EightDoubles>(g, y0, spans);
    }
    // Lane (q, i) is pixel 4i + q: group i, place q within it. The four groups' starts are worked in double
    // at once and rounded to float, as RowGeometry::U and V do one at a time.
    static void Place(const RowGeometry& g, double cy, double dy, int x, V& u, V& v) {
        // Whole numbers: the sums are exact.
        const __m512d at = _mm512_add_pd(_mm512_set1_pd(x), _mm512_setr_pd(0, 4, 8, 12, 0, 4, 8, 12));
        const __m512d start = _mm512_add_pd(
            _mm512_add_pd(_mm512_mul_pd(_mm512_setr_pd(g.a, g.a, g.a, g.a, g.b, g.b, g.b, g.b), at),
                          _mm512_setr_pd(cy, cy, cy, cy, dy, dy, dy, dy)),
            _mm512_setr_pd(g.e, g.e, g.e, g.e, g.f, g.f, g.f, g.f));
        const __m256 starts = _mm512_cvtpd_ps(start);
        const __m512 places = _mm512_setr_ps(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
        u.v = _mm512_add_ps(_mm512_broadcast_f32x4(_mm256_castps256_ps128(starts)),
                            _mm512_mul_ps(places, _mm512_set1_ps(g.du)));
        v.v = _mm512_add_ps(_mm512_broadcast_f32x4(_mm256_extractf128_ps(starts, 1)),
                            _mm512_mul_ps(places, _mm512_set1_ps(g.dv)));
    }
    // Lanes past the n real pixels read as clear pixels and are not written back.
    static void Load(const PF_PixelFloat* p, int n, V (&c)[4]) {
        __m512 r[4];
        const float* f = &p->alpha;
        const std::uint64_t real = RealFloats(n);
        for (int i = 0; i < 4; ++i) r[i] = _mm512_maskz_loadu_ps(InRegister(real, i), f + 16 * i);
        Transpose(r);
        for (int i = 0; i < 4; ++i) c[i].v = r[i];
    }
    // Register i holds group i: only real pixels of groups with a lane the tip hit are written, by masks
    // rather than branches (which groups a batch hits varies from row to row).
    static void Store(V (&c)[4], const V (&)[4], Mask16 hit, PF_PixelFloat* p, int n) {
        __m512 r[4] = {c[0].v, c[1].v, c[2].v, c[3].v};
        Transpose(r);
        const unsigned groups = (hit.m | hit.m >> 4 | hit.m >> 8 | hit.m >> 12) & 0xFu;
        const std::uint64_t written = RealFloats(n) & kGroupFloats[groups];
        float* f = &p->alpha;
        for (int i = 0; i < 4; ++i) _mm512_mask_storeu_ps(f + 16 * i, InRegister(written, i), r[i]);
    }
};

}  // namespace

void DrawRoundStampRowsAvx512(const RoundStampJob& job, std::int32_t top, std::int32_t bottom) {
    DrawRows<SixteenLanes>(job, top, bottom);
}
