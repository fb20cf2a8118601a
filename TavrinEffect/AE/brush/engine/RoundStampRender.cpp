// Data contract: destination pixels PF_PixelFloat (alpha, red, green, blue), straight colour, 0..1. A pixel
// is sampled at its integer coordinates, as the generic transform renderer samples it. Rows are independent:
// any row driver gives the same bytes.
#include "brush/RoundStampRender.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "RoundStampRows.h"
#include "foundation/CpuFeatures.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace {

// Four lanes of floats: SSE on x86-64, plain arrays elsewhere. The kernel below is written once over them;
// every operation is an IEEE single-precision one, so both forms give the same bits.
#if defined(__SSE2__) || defined(_M_X64)
struct Vec4 {
    __m128 v;
};
inline Vec4 Splat(float x) {
    return {_mm_set1_ps(x)};
}
inline Vec4 Lanes0123() {
    return {_mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f)};
}
inline Vec4 operator+(Vec4 a, Vec4 b) {
    return {_mm_add_ps(a.v, b.v)};
}
inline Vec4 operator-(Vec4 a, Vec4 b) {
    return {_mm_sub_ps(a.v, b.v)};
}
inline Vec4 operator*(Vec4 a, Vec4 b) {
    return {_mm_mul_ps(a.v, b.v)};
}
inline Vec4 operator/(Vec4 a, Vec4 b) {
    return {_mm_div_ps(a.v, b.v)};
}
inline Vec4 Min(Vec4 a, Vec4 b) {
    return {_mm_min_ps(a.v, b.v)};
}
inline Vec4 Max(Vec4 a, Vec4 b) {
    return {_mm_max_ps(a.v, b.v)};
}
inline Vec4 Sqrt(Vec4 a) {
    return {_mm_sqrt_ps(a.v)};
}
// Masks: all bits set where the comparison holds.
inline Vec4 Less(Vec4 a, Vec4 b) {
    return {_mm_cmplt_ps(a.v, b.v)};
}
inline Vec4 Greater(Vec4 a, Vec4 b) {
    return {_mm_cmpgt_ps(a.v, b.v)};
}
inline Vec4 Equal(Vec4 a, Vec4 b) {
    return {_mm_cmpeq_ps(a.v, b.v)};
}
inline Vec4 Select(Vec4 mask, Vec4 a, Vec4 b) {
    return {_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))};
}
inline bool AnySet(Vec4 mask) {
    return _mm_movemask_ps(mask.v) != 0;
}
// Four pixels (alpha, red, green, blue each) to four channel lanes and back.
inline void Load(const PF_PixelFloat* p, Vec4 (&c)[4]) {
    for (int k = 0; k < 4; ++k) c[k].v = _mm_loadu_ps(&p[k].alpha);
    _MM_TRANSPOSE4_PS(c[0].v, c[1].v, c[2].v, c[3].v);
}
inline void Store(Vec4 (&c)[4], PF_PixelFloat* p) {
    _MM_TRANSPOSE4_PS(c[0].v, c[1].v, c[2].v, c[3].v);
    for (int k = 0; k < 4; ++k) _mm_storeu_ps(&p[k].alpha, c[k].v);
}
#else
struct Vec4 {
    float v[4];
};
template <class F>
inline Vec4 Each(F f) {
    Vec4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = f(k);
    return r;
}
inline float Mask(bool b) {
    return b ? std::bit_cast<float>(~0u) : 0.0f;
}
inline bool IsSet(float m) {
    return std::bit_cast<std::uint32_t>(m) != 0;
}
inline Vec4 Splat(float x) {
    return Each([&](int) { return x; });
}
inline Vec4 Lanes0123() {
    return Each([](int k) { return float(k); });
}
inline Vec4 operator+(Vec4 a, Vec4 b) {
    return Each([&](int k) { return a.v[k] + b.v[k]; });
}
inline Vec4 operator-(Vec4 a, Vec4 b) {
    return Each([&](int k) { return a.v[k] - b.v[k]; });
}
inline Vec4 operator*(Vec4 a, Vec4 b) {
    return Each([&](int k) { return a.v[k] * b.v[k]; });
}
inline Vec4 operator/(Vec4 a, Vec4 b) {
    return Each([&](int k) { return a.v[k] / b.v[k]; });
}
// As the SSE instructions: the second operand when either is NaN.
inline Vec4 Min(Vec4 a, Vec4 b) {
    return Each([&](int k) { return a.v[k] < b.v[k] ? a.v[k] : b.v[k]; });
}
inline Vec4 Max(Vec4 a, Vec4 b) {
    return Each([&](int k) { return a.v[k] > b.v[k] ? a.v[k] : b.v[k]; });
}
inline Vec4 Sqrt(Vec4 a) {
    return Each([&](int k) { return std::sqrt(a.v[k]); });
}
inline Vec4 Less(Vec4 a, Vec4 b) {
    return Each([&](int k) { return Mask(a.v[k] < b.v[k]); });
}
inline Vec4 Greater(Vec4 a, Vec4 b) {
    return Each([&](int k) { return Mask(a.v[k] > b.v[k]); });
}
inline Vec4 Equal(Vec4 a, Vec4 b) {
    return Each([&](int k) { return Mask(a.v[k] == b.v[k]); });
}
inline Vec4 Select(Vec4 m, Vec4 a, Vec4 b) {
    return Each([&](int k) { return IsSet(m.v[k]) ? a.v[k] : b.v[k]; });
}
inline bool AnySet(Vec4 m) {
    return IsSet(m.v[0]) || IsSet(m.v[1]) || IsSet(m.v[2]) || IsSet(m.v[3]);
}
inline void Load(const PF_PixelFloat* p, Vec4 (&c)[4]) {
    for (int k = 0; k < 4; ++k)
        c[0].v[k] = p[k].alpha, c[1].v[k] = p[k].red, c[2].v[k] = p[k].green, c[3].v[k] = p[k].blue;
}
inline void Store(Vec4 (&c)[4], PF_PixelFloat* p) {
    for (int k = 0; k < 4; ++k) p[k] = {c[0].v[k], c[1].v[k], c[2].v[k], c[3].v[k]};
}
#endif

// Four lanes as the kernel takes them (RoundStampRows.h).
struct FourLanes {
    using V = Vec4;
    static constexpr int kWidth = 4;
    static V Splat(float x) { return ::Splat(x); }
    static void Spans(const RowGeometry& g, int y0, RowSpans& spans) { RowSpansOneByOne(g, y0, spans); }
    static void Place(const RowGeometry& g, double cy, double dy, int x, V& u, V& v) {
        const V lanes = Lanes0123();
        u = ::Splat(g.U(x, cy)) + lanes * ::Splat(g.du);
        v = ::Splat(g.V(x, dy)) + lanes * ::Splat(g.dv);
    }
    // Lanes past the n real pixels read as clear pixels and are not written back.
    static void Load(const PF_PixelFloat* p, int n, V (&c)[4]) {
        PF_PixelFloat local[kWidth] = {};
        ::Load(n == kWidth ? p : std::copy(p, p + n, local) - n, c);
    }
    // The batch is one group of four: it has a hit when stored.
    static void Store(V (&c)[4], const V (&)[4], V, PF_PixelFloat* p, int n) {
        if (n == kWidth) return ::Store(c, p);
        PF_PixelFloat local[kWidth];
        ::Store(c, local);
        std::copy(local, local + n, p);
    }
};

// The falloff ramp [inner, outer] in tip pixels: from the hardness radius to R, but at least one pixel of the
// tip and one of the destination wide, centred where the narrower ramp was. A hard tip so gets the edge
// that bilinear sampling of the stamp image gives it.
void Ramp(const RoundTip& tip, double destinationStep, double& inner, double& outer) {
    const double width = std::max(1.0, destinationStep);
    inner = std::max(0.0, double(tip.innerRadius));
    outer = tip.radius;
    if (outer - inner >= width) return;
    const double middle = 0.5 * (inner + outer);
    inner = std::max(0.0, middle - 0.5 * width);
    outer = inner + width;
}

}  // namespace

bool PrepareRoundStamp(const RoundTip& tip, const OX_Matrix3x3& forward, float opacity, PF_PixelFloat* pixels,
                       std::int32_t rowPixels, std::int32_t width, std::int32_t height, RoundStampJob& job) {
    PF_FloatMatrix m, inverse;
    OXMatrixToAEMatrix3x3(forward, m);
    if (m.mat[0][2] != 0.0 || m.mat[1][2] != 0.0 || m.mat[2][2] != 1.0) return false;
    if (!InverseMatrix3x3(m, inverse) || !(tip.radius > 0.0f)) return false;
    job = RoundStampJob{};
    job.pixels = pixels;
    job.rowPixels = rowPixels, job.width = width, job.height = height;
    job.a = inverse.mat[0][0], job.b = inverse.mat[0][1];
    job.c = inverse.mat[1][0], job.d = inverse.mat[1][1];
    job.e = inverse.mat[2][0] - tip.centreX, job.f = inverse.mat[2][1] - tip.centreY;
    double inner = 0, outer = 0;
    Ramp(tip, std::max(std::hypot(job.a, job.b), std::hypot(job.c, job.d)), inner, outer);
    job.radius = float(outer);
    job.radiusSquared = job.radius * job.radius;
    job.slope = float(1.0 / (outer - inner));
    job.colour = tip.colour;
    job.opacity = opacity;
    // The tip's bounding box in the destination: its centre plus the extent of the ellipse on each axis.
    const double cx = forward.mat[2][0] + tip.centreX * m.mat[0][0] + tip.centreY * m.mat[1][0];
    const double cy = forward.mat[2][1] + tip.centreX * m.mat[0][1] + tip.centreY * m.mat[1][1];
    const double ex = outer * std::hypot(m.mat[0][0], m.mat[1][0]);
    const double ey = outer * std::hypot(m.mat[0][1], m.mat[1][1]);
    // A position or scale that is not finite places nothing.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(ex) || !std::isfinite(ey)) return false;
    job.left = int(std::clamp(std::floor(cx - ex) - 1.0, 0.0, double(width)));
    job.right = int(std::clamp(std::ceil(cx + ex) + 2.0, 0.0, double(width)));
    job.top = int(std::clamp(std::floor(cy - ey) - 1.0, 0.0, double(height)));
    job.bottom = int(std::clamp(std::ceil(cy + ey) + 2.0, 0.0, double(height)));
    return job.left < job.right && job.top < job.bottom;
}

bool RoundStampBuildRuns(RoundStampBuild build) {
    switch (build) {
        case RoundStampBuild::kAvx2:
            return TAVRIN_ROUND_STAMP_AVX2 && CpuRunsAvx2();
        case RoundStampBuild::kAvx512:
            return TAVRIN_ROUND_STAMP_AVX2 && CpuRunsAvx512();
        default:
            return true;
    }
}

void DrawRoundStampRows(const RoundStampJob& job, std::int32_t top, std::int32_t bottom,
                        RoundStampBuild build) {
#if TAVRIN_ROUND_STAMP_AVX2
    const bool widest = build == RoundStampBuild::kWidest;
    if ((widest || build == RoundStampBuild::kAvx512) && CpuRunsAvx512())
        return DrawRoundStampRowsAvx512(job, top, bottom);
    if ((widest || build == RoundStampBuild::kAvx2) && CpuRunsAvx2())
        return DrawRoundStampRowsAvx2(job, top, bottom);
#endif
    DrawRows<FourLanes>(job, top, bottom);
}
