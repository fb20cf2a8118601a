// The floor of the glimmet render's per-pixel work, four pixels of one cell at once, built for AVX2: this
// file alone is compiled with -mavx2, without fused multiply-add and with -ffp-contract=off, so every lane
// takes the operations of the pixel-by-pixel floor in the same order and gives the same bytes. Doubles go
// four to a register, floats four to a half register. The build checks that this object defines no symbol
// but its entry.
#include <immintrin.h>

#include <cmath>

#include "GlimmetFloor.h"

namespace {

using Doubles = __m256d;
using Floats = __m128;

Doubles Splat(double x) {
    return _mm256_set1_pd(x);
}
Floats SplatFloat(float x) {
    return _mm_set1_ps(x);
}

// Lane masks from bit i of `bits`, for four doubles and for four floats.
Doubles DoubleMask(int bits) {
    const __m256i lane = _mm256_setr_epi64x(1, 2, 4, 8);
    return _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(_mm256_set1_epi64x(bits), lane), lane));
}
Floats FloatMask(int bits) {
    const __m128i lane = _mm_setr_epi32(1, 2, 4, 8);
    return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), lane), lane));
}

struct Lanes3 {
    Doubles x, y, z;
};

// (a.x b.x + a.y b.y) + a.z b.z, as vector::dot.
Doubles Dot(const Lanes3& a, const Lanes3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Lanes3 Splat(const gx::math3d::vector& v) {
    return {Splat(v.x), Splat(v.y), Splat(v.z)};
}
Lanes3 Minus(const Lanes3& a, const Lanes3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The nearest of the cell's two triangles that holds each point, as the pixel-by-pixel floor chooses it:
// V, W and the texture position (u, v) within the cell; W stays 0 where neither does.
struct Nearest {
    Floats V = SplatFloat(HUGE_VALF), W = SplatFloat(0.0f);
    Doubles u = Splat(0.0), v = Splat(0.0);
};

// The corners' positions in the cell (column, row) of triangles (p, right, below) and (right, diagonal,
// below).
constexpr double kCellCorners[2][3][2] = {{{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {1, 1}, {0, 1}}};

// Triangle k's closest points (the region method, as the library measures four points), their weights
// recomputed from the points, V and W; the lanes it holds nearer than before take it.
void Measure(const GlimmetFloorScene& scene, int cx, int cy, int k, const DX_FourPoints& points,
             const Lanes3& P, Nearest& nearest) {
    const DX_PolygonShape& shape = GlimmetFloorShape(scene, cx, cy, k);
    const gx::math3d::TriangleShape& triangle = shape.triangle;
    DX_FourEvaluations four;
    DX_EvaluateFour(shape, points, four);
    const Lanes3 q{_mm256_loadu_pd(four.qx), _mm256_loadu_pd(four.qy), _mm256_loadu_pd(four.qz)};
    const Lanes3 d = Minus(q, Splat(triangle.origin));
    const Doubles de1 = Dot(d, Splat(triangle.e0)), de2 = Dot(d, Splat(triangle.e1));
    const Doubles a = Splat(triangle.a), b = Splat(triangle.b), c = Splat(triangle.c),
                  det = Splat(triangle.det);
    const Doubles s = (c * de1 - b * de2) / det, t = (a * de2 - b * de1) / det;
    const Doubles rest = Splat(1.0) - s - t, zero = Splat(0.0);
    const int inside = _mm256_movemask_pd(
        _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(s, zero, _CMP_GE_OQ), _mm256_cmp_pd(t, zero, _CMP_GE_OQ)),
                      _mm256_cmp_pd(rest, zero, _CMP_GE_OQ)));
    const Floats W = _mm256_cvtpd_ps(rest * Splat(shape.radius[0]) + s * Splat(shape.radius[1]) +
                                     t * Splat(shape.radius[2]));
    const Lanes3 gap = Minus(q, P);
    const Floats V = _mm256_cvtpd_ps(Dot(gap, gap));
    const int nearer =
        _mm_movemask_ps(_mm_andnot_ps(_mm_cmpgt_ps(V, W * W), _mm_cmplt_ps(V, nearest.V))) & inside;
    const Floats takeFloat = FloatMask(nearer);
    const Doubles takeDouble = DoubleMask(nearer);
    const double(&corners)[3][2] = kCellCorners[k];
    const Doubles u = rest * Splat(corners[0][0]) + s * Splat(corners[1][0]) + t * Splat(corners[2][0]);
    const Doubles v = rest * Splat(corners[0][1]) + s * Splat(corners[1][1]) + t * Splat(corners[2][1]);
    nearest.V = _mm_blendv_ps(nearest.V, V, takeFloat), nearest.W = _mm_blendv_ps(nearest.W, W, takeFloat);
    nearest.u = _mm256_blendv_pd(nearest.u, u, takeDouble),
    nearest.v = _mm256_blendv_pd(nearest.v, v, takeDouble);
}

// The four pixels' paint: the cell's samples blended at (u, v), weighted by the distance and the scale, over
// the source; channels one register each (alpha, red, green, blue).
void Composite(const GlimmetFloorScene& scene, int cx, int cy, std::size_t i, const Nearest& nearest) {
    const Floats distance = _mm_sqrt_ps(nearest.V) / nearest.W;
    const Floats scale = nearest.W / SplatFloat(scene.searchRadius);
    const Floats fu = _mm256_cvtpd_ps(nearest.u), fv = _mm256_cvtpd_ps(nearest.v);
    const Floats one = SplatFloat(1.0f), gu = one - fu, gv = one - fv;
    const tavrin::TavrinGlimmetSampleData* quad[4] = {
        &GlimmetFloorSample(scene, cx, cy), &GlimmetFloorSample(scene, cx, cy + 1),
        &GlimmetFloorSample(scene, cx + 1, cy), &GlimmetFloorSample(scene, cx + 1, cy + 1)};
    const Floats weights[4] = {gu * gv, gu * fv, fu * gv, fu * fv};
    Floats colour[4] = {SplatFloat(0), SplatFloat(0), SplatFloat(0), SplatFloat(0)};
    Floats strength = SplatFloat(0), total = SplatFloat(0);
    for (int k = 0; k < 4; ++k) {
        for (int ch = 0; ch < 4; ++ch) colour[ch] += weights[k] * SplatFloat((&quad[k]->red)[ch]);
        strength += weights[k] * SplatFloat(quad[k]->strength), total += weights[k];
    }
    const Floats factor = _mm_blendv_ps(scale, one, _mm_cmpge_ps(scale, one));
    const Floats w = (one - distance) * strength * factor, alpha = colour[3] / total;
    Floats baseA = _mm_loadu_ps(&scene.source[i].alpha), baseR = _mm_loadu_ps(&scene.source[i + 1].alpha),
           baseG = _mm_loadu_ps(&scene.source[i + 2].alpha), baseB = _mm_loadu_ps(&scene.source[i + 3].alpha);
    _MM_TRANSPOSE4_PS(baseA, baseR, baseG, baseB);
    const Floats over = alpha * w, under = one - over;
    // std::min(base alpha, x): x where it is less, as minps(x, base) takes it.
    Floats outA = _mm_min_ps(over + baseA * under, baseA), outR = colour[0] / total * over + baseR * under,
           outG = colour[1] / total * over + baseG * under, outB = colour[2] / total * over + baseB * under;
    _MM_TRANSPOSE4_PS(outA, outR, outG, outB);
    const Floats out[4] = {outA, outR, outG, outB};
    const int painted = _mm_movemask_ps(_mm_cmpneq_ps(nearest.W, SplatFloat(0.0f)));
    for (int lane = 0; lane < 4; ++lane)
        if (painted & (1 << lane)) _mm_storeu_ps(&scene.output[i + std::size_t(lane)].alpha, out[lane]);
}

}  // namespace

bool GlimmetFloorFourPixelsAvx2(const GlimmetFloorScene& scene, std::size_t i) {
    DX_FourPoints points;
    int cx = 0, cy = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const GlimmetFloorPixel pixel = GlimmetFloorPixelAt(scene, i + std::size_t(lane));
        if (lane == 0) cx = pixel.cx, cy = pixel.cy;
        if (pixel.cx != cx || pixel.cy != cy) return false;
        points.x[lane] = pixel.P.x, points.y[lane] = pixel.P.y, points.z[lane] = pixel.P.z;
    }
    const Lanes3 P{_mm256_loadu_pd(points.x), _mm256_loadu_pd(points.y), _mm256_loadu_pd(points.z)};
    Nearest nearest;
    for (int k = 0; k < 2; ++k) Measure(scene, cx, cy, k, points, P, nearest);
    Composite(scene, cx, cy, i, nearest);
    return true;
}
