// The rows of a round stamp, written once over a lane type and built for each vector width the CPU may run
// (RoundStampRender.cpp: four lanes, any CPU; RoundStampRowsAvx2.cpp: two batches of eight lanes side by
// side; RoundStampRowsAvx512.cpp: sixteen lanes). Same data contract as
// RoundStampRender.cpp. Everything here has internal linkage (the unnamed namespace), so each file keeps its
// own copy and the linker can never hand an AVX2 copy to a caller on a CPU without it.
//
// A lane type L gives: L::V (the lanes), L::kWidth (pixels per batch, a multiple of four), L::Splat,
// L::Spans (RowSpans of a block of rows), L::Place (the batch's tip coordinates), L::Load (n pixels to
// channel lanes, clear past n) and L::Store (back, writing only real pixels of the groups of four with a lane
// the tip hit, so a group it misses keeps its bytes as in the four-lane build), and over L::V the operators +
// - * /, Min, Max, Sqrt, Less, Greater, Equal (giving masks), Select and AnySet, each one IEEE
// single-precision operation per lane. Every pixel is computed from the same operations in every build, so
// all builds give the same bits.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "brush/RoundStampRender.h"

#ifndef TAVRIN_ROUND_STAMP_AVX2
#define TAVRIN_ROUND_STAMP_AVX2 0
#endif

/// DrawRoundStampRows built for AVX2 (x86-64 builds only); call only where the CPU runs it.
void DrawRoundStampRowsAvx2(const RoundStampJob& job, std::int32_t top, std::int32_t bottom);
/// The same built for AVX-512 (F, VL, BW, DQ), sixteen pixels at a time.
void DrawRoundStampRowsAvx512(const RoundStampJob& job, std::int32_t top, std::int32_t bottom);

namespace {

// The job's placement as the rows read it, copied once per call: locals the pixel stores cannot alias.
// Each group of four pixels from x on in row y starts at the tip coordinates (a x + c y + e, b x + d y + f),
// worked in double and rounded to float, and its pixels step by (du, dv) from there. So no error builds up
// along the row, and a pixel's value depends only on where its group of four starts.
struct RowGeometry {
    double a, b, c, d, e, f;
    double qa;       ///< a^2 + b^2: the x^2 term of the squared distance along a row
    double radius2;  ///< R^2 as RowSpan works it
    double left, right;
    float du, dv;
    explicit RowGeometry(const RoundStampJob& job)
        : a(job.a),
          b(job.b),
          c(job.c),
          d(job.d),
          e(job.e),
          f(job.f),
          qa(job.a * job.a + job.b * job.b),
          radius2(double(job.radius) * job.radius),
          left(job.left),
          right(job.right),
          du(float(job.a)),
          dv(float(job.b)) {}
    /// The start of the group at x in the row whose c y and d y are cy and dy.
    float U(int x, double cy) const { return float(a * x + cy + e); }
    float V(int x, double dy) const { return float(b * x + dy + f); }
};

// The parts [first, last) of a block of rows where the tip can reach (first = last where a row misses it).
constexpr int kSpanRows = 8;
struct RowSpans {
    int first[kSpanRows], last[kSpanRows];
};

// The part of row y where the tip can reach: the roots of |(u, v)(x)|^2 = R^2, one pixel wider each way for
// rounding. False when the row misses the tip.
inline bool RowSpan(const RowGeometry& g, int y, int& first, int& last) {
    const double u = g.c * y + g.e, v = g.d * y + g.f;
    const double qb = 2.0 * (g.a * u + g.b * v);
    const double qc = u * u + v * v - g.radius2;
    const double disc = qb * qb - 4.0 * g.qa * qc;
    if (!(disc > 0.0) || !(g.qa > 0.0)) return false;
    const double root = std::sqrt(disc);
    const double x0 = (-qb - root) / (2.0 * g.qa), x1 = (-qb + root) / (2.0 * g.qa);
    first = int(std::max(g.left, std::floor(x0) - 1.0));
    last = int(std::min(g.right, std::ceil(x1) + 2.0));
    return first < last;
}

// RowSpan for rows y0 to y0 + kSpanRows - 1, one at a time (builds without a wider form).
inline void RowSpansOneByOne(const RowGeometry& g, int y0, RowSpans& spans) {
    for (int j = 0; j < kSpanRows; ++j)
        if (!RowSpan(g, y0 + j, spans.first[j], spans.last[j])) spans.first[j] = spans.last[j] = 0;
}

// RowSpans of a block of rows several at a time, for builds with vectors of doubles (GCC's vector arithmetic
// on D::T, so each row gets RowSpan's operations in RowSpan's order). D gives kRows, T, Splat, Iota (0, 1,
// ...), Sqrt, Floor, Ceil, Max and Min (the bound second: the bound where the other is not a number, as
// std::max and std::min give it), Positive (disc > 0 where qa > 0) and Store (truncated to int; 0 where not
// reached).
template <class D>
void RowSpansAtOnce(const RowGeometry& g, int y0, RowSpans& spans) {
    using T = typename D::T;
    for (int j = 0; j < kSpanRows; j += D::kRows) {
        const T y = D::Splat(y0 + j) + D::Iota();
        const T u = D::Splat(g.c) * y + D::Splat(g.e), v = D::Splat(g.d) * y + D::Splat(g.f);
        const T qb = D::Splat(2.0) * (D::Splat(g.a) * u + D::Splat(g.b) * v);
        const T qc = u * u + v * v - D::Splat(g.radius2);
        const T disc = qb * qb - D::Splat(4.0 * g.qa) * qc;
        const auto reached = D::Positive(disc, g.qa > 0.0);
        const T root = D::Sqrt(disc), twoQa = D::Splat(2.0 * g.qa);
        const T x0 = (-qb - root) / twoQa, x1 = (-qb + root) / twoQa;
        D::Store(spans.first + j, reached, D::Max(D::Floor(x0) - D::Splat(1.0), D::Splat(g.left)));
        D::Store(spans.last + j, reached, D::Min(D::Ceil(x1) + D::Splat(2.0), D::Splat(g.right)));
    }
}

// The job's values as lanes, made once per call and kept in registers: a local the pixel stores cannot alias.
template <class L>
struct LaneConstants {
    using V = typename L::V;
    V radius, radiusSquared, slope, strength, red, green, blue, one, zero;
    explicit LaneConstants(const RoundStampJob& job)
        : radius(L::Splat(job.radius)),
          radiusSquared(L::Splat(job.radiusSquared)),
          slope(L::Splat(job.slope)),
          strength(L::Splat(job.colour.alpha * job.opacity)),
          red(L::Splat(job.colour.red)),
          green(L::Splat(job.colour.green)),
          blue(L::Splat(job.colour.blue)),
          one(L::Splat(1.0f)),
          zero(L::Splat(0.0f)) {}
};

// Tip alpha x opacity at lanes (u, v): 1 inside the ramp start, falling linearly to 0 at R, 0 outside.
template <class L, class V>
V Coverage(const LaneConstants<L>& k, V u, V v) {
    const V d2 = u * u + v * v;
    const V ramp = Min((k.radius - Sqrt(d2)) * k.slope, k.one);
    return Select(Less(d2, k.radiusSquared), Max(ramp, k.zero) * k.strength, k.zero);
}

// "Over" in straight colour: alpha 1 - (1 - D)(1 - w), colour moved towards the tip's by w / that alpha; a
// clear pixel takes the tip's colour with alpha w. Lanes with w = 0 keep their alpha.
template <class L, class V, class Mask>
void Over(const LaneConstants<L>& k, V w, Mask hit, V (&p)[4]) {
    const V d = p[0];
    const V alpha = Select(Equal(d, k.zero), w, k.one - (k.one - d) * (k.one - w));
    const V t = Select(hit, w / Select(hit, alpha, k.one), k.zero);
    const V keep = k.one - t;
    p[0] = Select(hit, alpha, d);
    p[1] = p[1] * keep + k.red * t;
    p[2] = p[2] * keep + k.green * t;
    p[3] = p[3] * keep + k.blue * t;
}

// Batch of pixels from row + x on (n of them real) in the row whose c y and d y are cy and dy: a group of
// four the tip misses keeps its bytes.
template <class L>
void DrawBatch(const LaneConstants<L>& k, const RowGeometry& g, double cy, double dy, PF_PixelFloat* row,
               int x, int n) {
    using V = typename L::V;
    V u, v;
    L::Place(g, cy, dy, x, u, v);
    const V w = Coverage(k, u, v);
    const auto hit = Greater(w, k.zero);
    if (!AnySet(hit)) return;
    V c[4];
    L::Load(row + x, n, c);
    const V before[4] = {c[0], c[1], c[2], c[3]};
    Over(k, w, hit, c);
    L::Store(c, before, hit, row + x, n);
}

// Two batches of a lane type side by side as one twice as wide: a small tip's row is then mostly one batch.
template <class W>
struct Pair {
    W low, high;
};
template <class W>
Pair<W> operator+(Pair<W> a, Pair<W> b) {
    return {a.low + b.low, a.high + b.high};
}
template <class W>
Pair<W> operator-(Pair<W> a, Pair<W> b) {
    return {a.low - b.low, a.high - b.high};
}
template <class W>
Pair<W> operator*(Pair<W> a, Pair<W> b) {
    return {a.low * b.low, a.high * b.high};
}
template <class W>
Pair<W> operator/(Pair<W> a, Pair<W> b) {
    return {a.low / b.low, a.high / b.high};
}
template <class W>
Pair<W> Min(Pair<W> a, Pair<W> b) {
    return {Min(a.low, b.low), Min(a.high, b.high)};
}
template <class W>
Pair<W> Max(Pair<W> a, Pair<W> b) {
    return {Max(a.low, b.low), Max(a.high, b.high)};
}
template <class W>
Pair<W> Sqrt(Pair<W> a) {
    return {Sqrt(a.low), Sqrt(a.high)};
}
template <class W>
auto Less(Pair<W> a, Pair<W> b) {
    return Pair<decltype(Less(a.low, b.low))>{Less(a.low, b.low), Less(a.high, b.high)};
}
template <class W>
auto Greater(Pair<W> a, Pair<W> b) {
    return Pair<decltype(Greater(a.low, b.low))>{Greater(a.low, b.low), Greater(a.high, b.high)};
}
template <class W>
auto Equal(Pair<W> a, Pair<W> b) {
    return Pair<decltype(Equal(a.low, b.low))>{Equal(a.low, b.low), Equal(a.high, b.high)};
}
template <class M, class W>
Pair<W> Select(Pair<M> mask, Pair<W> a, Pair<W> b) {
    return {Select(mask.low, a.low, b.low), Select(mask.high, a.high, b.high)};
}
template <class M>
bool AnySet(Pair<M> mask) {
    return AnySet(mask.low) || AnySet(mask.high);
}

template <class L>
struct TwiceLanes {
    using V = Pair<typename L::V>;
    static constexpr int kWidth = 2 * L::kWidth;
    static V Splat(float x) { return {L::Splat(x), L::Splat(x)}; }
    static void Spans(const RowGeometry& g, int y0, RowSpans& spans) { L::Spans(g, y0, spans); }
    static void Place(const RowGeometry& g, double cy, double dy, int x, V& u, V& v) {
        L::Place(g, cy, dy, x, u.low, v.low);
        L::Place(g, cy, dy, x + L::kWidth, u.high, v.high);
    }
    // The second half holds max(n - L::kWidth, 0) real pixels: none when the batch is short.
    static void Load(const PF_PixelFloat* p, int n, V (&c)[4]) {
        typename L::V low[4], high[4];
        L::Load(p, std::min(n, L::kWidth), low);
        L::Load(p + L::kWidth, std::max(n - L::kWidth, 0), high);
        for (int i = 0; i < 4; ++i) c[i] = {low[i], high[i]};
    }
    template <class Mask>
    static void Store(V (&c)[4], const V (&before)[4], Pair<Mask> hit, PF_PixelFloat* p, int n) {
        typename L::V drawn[2][4], kept[2][4];
        for (int i = 0; i < 4; ++i) {
            drawn[0][i] = c[i].low, drawn[1][i] = c[i].high;
            kept[0][i] = before[i].low, kept[1][i] = before[i].high;
        }
        L::Store(drawn[0], kept[0], hit.low, p, std::min(n, L::kWidth));
        L::Store(drawn[1], kept[1], hit.high, p + L::kWidth, std::max(n - L::kWidth, 0));
    }
};

// Rows [top, bottom) of the job, clipped to its rectangle.
template <class L>
void DrawRows(const RoundStampJob& job, int top, int bottom) {
    const LaneConstants<L> k(job);
    const RowGeometry g(job);
    PF_PixelFloat* const pixels = job.pixels;
    const std::size_t rowPixels = std::size_t(job.rowPixels);
    const int end = std::min(bottom, job.bottom);
    for (int y0 = std::max(top, job.top); y0 < end; y0 += kSpanRows) {
        RowSpans spans;
        L::Spans(g, y0, spans);
        for (int j = 0; j < std::min(kSpanRows, end - y0); ++j) {
            const int y = y0 + j, first = spans.first[j], last = spans.last[j];
            const double cy = g.c * y, dy = g.d * y;
            PF_PixelFloat* row = pixels + std::size_t(y) * rowPixels;
            for (int x = first; x < last; x += L::kWidth)
                DrawBatch(k, g, cy, dy, row, x, std::min(L::kWidth, last - x));
        }
    }
}

}  // namespace
