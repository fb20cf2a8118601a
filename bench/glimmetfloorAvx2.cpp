// The floor of the glimmet render's per-pixel work, four consecutive pixels at once, built for AVX2: this
// file alone is compiled with -mavx2, without fused multiply-add and with -ffp-contract=off, so every lane
// takes the operations of the pixel-by-pixel floor in the same order and gives the same bytes. Doubles go
// four to a register, floats four to a half register. The lanes take one cell's triangles (the library
// measures them), or each lane its own cell's: read from the scene's shapes and turned from four rows into
// four registers, or worked out in lanes from the cell's samples. The build checks that this object defines
// no symbol but its entry.
#include <immintrin.h>

#include <cmath>
#include <cstddef>

#include "GlimmetFloor.h"
#include "glimmet/dxlanesAvx2.h"

// The pieces of the four pixels' work are forced inline into the entry: left as calls by the compiler, they
// made the forms with a cell per lane 10 to 25% slower (measured).
namespace {

using Floats = __m128;
using gx::math3d::Dot;
using gx::math3d::Doubles;
using gx::math3d::RegionWeights;
using gx::math3d::Splat;
using gx::math3d::TriangleShape;
using gx::math3d::Vector3;
using gx::math3d::Weights;
using tavrin::TavrinGlimmetSampleData;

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

Vector3 Minus(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Four rows of four doubles (one lane's each) turned into four registers of one column each.
void Transpose(Doubles& r0, Doubles& r1, Doubles& r2, Doubles& r3) {
    const Doubles t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1),
                  t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    r0 = _mm256_permute2f128_pd(t0, t2, 0x20), r1 = _mm256_permute2f128_pd(t1, t3, 0x20);
    r2 = _mm256_permute2f128_pd(t0, t2, 0x31), r3 = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// A triangle in each lane, as the region method and the weights take it: its shape and its corners' radii.
struct ShapeLanes {
    Vector3 origin, e0, e1;
    Doubles a, b, c, det;
    Doubles radius[3];
};

ShapeLanes SplatShape(const DX_PolygonShape& shape) {
    const TriangleShape& t = shape.triangle;
    return {Splat(t.origin), Splat(t.e0),
            Splat(t.e1),     Splat(t.a),
            Splat(t.b),      Splat(t.c),
            Splat(t.det),    {Splat(shape.radius[0]), Splat(shape.radius[1]), Splat(shape.radius[2])}};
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

// Triangle k's closest points q: their weights recomputed from the points, V and W; the lanes it holds
// nearer than before take it.
[[gnu::always_inline]] inline void Take(const ShapeLanes& shape, int k, const Vector3& q, const Vector3& P,
                                        Nearest& nearest) {
    const Vector3 d = Minus(q, shape.origin);
    const Doubles de1 = Dot(d, shape.e0), de2 = Dot(d, shape.e1);
    const Doubles s = (shape.c * de1 - shape.b * de2) / shape.det,
                  t = (shape.a * de2 - shape.b * de1) / shape.det;
    const Doubles rest = Splat(1.0) - s - t, zero = Splat(0.0);
    const int inside = _mm256_movemask_pd(
        _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(s, zero, _CMP_GE_OQ), _mm256_cmp_pd(t, zero, _CMP_GE_OQ)),
                      _mm256_cmp_pd(rest, zero, _CMP_GE_OQ)));
    const Floats W = _mm256_cvtpd_ps(rest * shape.radius[0] + s * shape.radius[1] + t * shape.radius[2]);
    const Vector3 gap = Minus(q, P);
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

// Triangle k of each lane's cell measured at the lane's point: the closest point, then Take.
[[gnu::always_inline]] inline void Measure(const ShapeLanes& shape, int k, const Vector3& P,
                                           Nearest& nearest) {
    const Vector3 diff = Minus(shape.origin, P);
    const Weights w =
        RegionWeights(shape.a, shape.b, shape.c, shape.det, Dot(shape.e0, diff), Dot(shape.e1, diff));
    // origin + e0 s + e1 t
    const Vector3 q{shape.origin.x + shape.e0.x * w.s + shape.e1.x * w.t,
                    shape.origin.y + shape.e0.y * w.s + shape.e1.y * w.t,
                    shape.origin.z + shape.e0.z * w.s + shape.e1.z * w.t};
    Take(shape, k, q, P, nearest);
}

// The samples at the corners of each lane's cell in the blend's order, (x, y), (x, y + 1), (x + 1, y),
// (x + 1, y + 1): colour channels (red, green, blue, alpha) and strength one register each.
struct QuadLanes {
    Floats colour[4][4];
    Floats strength[4];
};
constexpr int kQuadCorners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};

QuadLanes SplatQuad(const GlimmetFloorScene& scene, int cx, int cy) {
    QuadLanes quad;
    for (int k = 0; k < 4; ++k) {
        const TavrinGlimmetSampleData& sample =
            GlimmetFloorSample(scene, cx + kQuadCorners[k][0], cy + kQuadCorners[k][1]);
        for (int ch = 0; ch < 4; ++ch) quad.colour[k][ch] = SplatFloat((&sample.red)[ch]);
        quad.strength[k] = SplatFloat(sample.strength);
    }
    return quad;
}

// The four pixels' choices, where a check asks for them.
void KeepNearest(const GlimmetFloorScene& scene, std::size_t i, const Nearest& nearest) {
    alignas(32) double u[4], v[4];
    alignas(16) float V[4], W[4];
    _mm256_store_pd(u, nearest.u), _mm256_store_pd(v, nearest.v);
    _mm_store_ps(V, nearest.V), _mm_store_ps(W, nearest.W);
    for (int lane = 0; lane < 4; ++lane)
        scene.nearest[i + std::size_t(lane)] = {V[lane], W[lane], u[lane], v[lane]};
}

// The four pixels' paint: the samples blended at (u, v), weighted by the distance and the scale, over the
// source; channels one register each (alpha, red, green, blue).
[[gnu::always_inline]] inline void Composite(const GlimmetFloorScene& scene, std::size_t i,
                                             const QuadLanes& quad, const Nearest& nearest) {
    const Floats distance = _mm_sqrt_ps(nearest.V) / nearest.W;
    const Floats scale = nearest.W / SplatFloat(scene.searchRadius);
    const Floats fu = _mm256_cvtpd_ps(nearest.u), fv = _mm256_cvtpd_ps(nearest.v);
    const Floats one = SplatFloat(1.0f), gu = one - fu, gv = one - fv;
    const Floats weights[4] = {gu * gv, gu * fv, fu * gv, fu * fv};
    Floats colour[4] = {SplatFloat(0), SplatFloat(0), SplatFloat(0), SplatFloat(0)};
    Floats strength = SplatFloat(0), total = SplatFloat(0);
    for (int k = 0; k < 4; ++k) {
        for (int ch = 0; ch < 4; ++ch) colour[ch] += weights[k] * quad.colour[k][ch];
        strength += weights[k] * quad.strength[k], total += weights[k];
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
    if (scene.nearest != nullptr) KeepNearest(scene, i, nearest);
    const int painted = _mm_movemask_ps(_mm_cmpneq_ps(nearest.W, SplatFloat(0.0f)));
    for (int lane = 0; lane < 4; ++lane)
        if (painted & (1 << lane)) _mm_storeu_ps(&scene.output[i + std::size_t(lane)].alpha, out[lane]);
}

// Four pixels of one cell: the library measures each triangle at the four points.
bool FourPixelsOfOneCell(const GlimmetFloorScene& scene, std::size_t i) {
    DX_FourPoints points;
    int cx = 0, cy = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const GlimmetFloorPixel pixel = GlimmetFloorPixelAt(scene, i + std::size_t(lane));
        if (lane == 0) cx = pixel.cx, cy = pixel.cy;
        if (pixel.cx != cx || pixel.cy != cy) return false;
        points.x[lane] = pixel.P.x, points.y[lane] = pixel.P.y, points.z[lane] = pixel.P.z;
    }
    const Vector3 P{_mm256_loadu_pd(points.x), _mm256_loadu_pd(points.y), _mm256_loadu_pd(points.z)};
    Nearest nearest;
    for (int k = 0; k < 2; ++k) {
        const DX_PolygonShape& shape = GlimmetFloorShape(scene, cx, cy, k);
        DX_FourEvaluations four;
        DX_EvaluateFour(shape, points, four);
        const Vector3 q{_mm256_loadu_pd(four.qx), _mm256_loadu_pd(four.qy), _mm256_loadu_pd(four.qz)};
        Take(SplatShape(shape), k, q, P, nearest);
    }
    Composite(scene, i, SplatQuad(scene, cx, cy), nearest);
    return true;
}

// Four consecutive pixels: their points (the UV pass's red, green and blue) and cells, as
// GlimmetFloorPixelAt finds them, and whether they share one cell.
struct PixelLanes {
    Vector3 P;
    alignas(16) int cx[4];
    alignas(16) int cy[4];
    bool oneCell = false;
};

__m128i CellOf(Doubles coordinate, int side) {
    const __m128i cell = _mm256_cvttpd_epi32(coordinate * Splat(double(side)) - Splat(0.5));
    return _mm_min_epi32(_mm_max_epi32(cell, _mm_setzero_si128()), _mm_set1_epi32(side - 2));
}

[[gnu::always_inline]] inline PixelLanes PixelsAt(const GlimmetFloorScene& scene, std::size_t i) {
    Floats alpha = _mm_loadu_ps(&scene.uv[i].alpha), red = _mm_loadu_ps(&scene.uv[i + 1].alpha),
           green = _mm_loadu_ps(&scene.uv[i + 2].alpha), blue = _mm_loadu_ps(&scene.uv[i + 3].alpha);
    _MM_TRANSPOSE4_PS(alpha, red, green, blue);
    PixelLanes pixels;
    pixels.P = {_mm256_cvtps_pd(red), _mm256_cvtps_pd(green), _mm256_cvtps_pd(blue)};
    const __m128i cx = CellOf(pixels.P.x, scene.side), cy = CellOf(pixels.P.y, scene.side);
    _mm_store_si128(reinterpret_cast<__m128i*>(pixels.cx), cx);
    _mm_store_si128(reinterpret_cast<__m128i*>(pixels.cy), cy);
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(cx, _mm_shuffle_epi32(cx, 0)),
                                       _mm_cmpeq_epi32(cy, _mm_shuffle_epi32(cy, 0)));
    pixels.oneCell = _mm_movemask_epi8(same) == 0xffff;
    return pixels;
}

// Where the table's shapes keep what the lanes read: four rows of four doubles from a shape, and the fifth
// and seventeenth doubles, e1.z and the last radius, alone (a row at radius[0] would reach past the table).
static_assert(sizeof(gx::math3d::vector) == 24 && offsetof(TriangleShape, e0) == 24 &&
              offsetof(TriangleShape, e1) == 48 && offsetof(TriangleShape, a) == 72 &&
              offsetof(TriangleShape, det) == 96 && offsetof(DX_PolygonShape, radius) == 112 &&
              sizeof(DX_PolygonShape) == 136);

// Triangle k of each lane's own cell, read from the scene's shapes.
[[gnu::always_inline]] inline ShapeLanes ReadShapes(const GlimmetFloorScene& scene, const PixelLanes& pixels,
                                                    int k) {
    const double* at[4];
    for (int lane = 0; lane < 4; ++lane)
        at[lane] = &GlimmetFloorShape(scene, pixels.cx[lane], pixels.cy[lane], k).triangle.origin.x;
    const auto rows = [&](int first, Doubles(&r)[4]) {
        for (int lane = 0; lane < 4; ++lane) r[lane] = _mm256_loadu_pd(at[lane] + first);
        Transpose(r[0], r[1], r[2], r[3]);
    };
    Doubles first[4], second[4], third[4], fourth[4];
    rows(0, first);    // origin x, y, z, e0 x
    rows(4, second);   // e0 y, z, e1 x, y
    rows(9, third);    // a, b, c, det
    rows(13, fourth);  // degenerate, radius 0, 1, 2
    return {{first[0], first[1], first[2]},
            {first[3], second[0], second[1]},
            {second[2], second[3], _mm256_setr_pd(at[0][8], at[1][8], at[2][8], at[3][8])},
            third[0],
            third[1],
            third[2],
            third[3],
            {fourth[1], fourth[2], fourth[3]}};
}

// Each lane's own cell's four samples.
struct CornerSamples {
    const TavrinGlimmetSampleData* at[4][4];  ///< corner (blend order), lane
};

[[gnu::always_inline]] inline CornerSamples CornersOf(const GlimmetFloorScene& scene,
                                                      const PixelLanes& pixels) {
    CornerSamples corners;
    for (int k = 0; k < 4; ++k)
        for (int lane = 0; lane < 4; ++lane)
            corners.at[k][lane] = &GlimmetFloorSample(scene, pixels.cx[lane] + kQuadCorners[k][0],
                                                      pixels.cy[lane] + kQuadCorners[k][1]);
    return corners;
}

// Four floats from each lane's sample at `first`, one register per float.
void ReadFloats(const TavrinGlimmetSampleData* const (&lanes)[4], const float TavrinGlimmetSampleData::*first,
                Floats (&out)[4]) {
    for (int lane = 0; lane < 4; ++lane) out[lane] = _mm_loadu_ps(&(lanes[lane]->*first));
    _MM_TRANSPOSE4_PS(out[0], out[1], out[2], out[3]);
}
Floats ReadFloat(const TavrinGlimmetSampleData* const (&lanes)[4],
                 const float TavrinGlimmetSampleData::*one) {
    return _mm_setr_ps(lanes[0]->*one, lanes[1]->*one, lanes[2]->*one, lanes[3]->*one);
}

[[gnu::always_inline]] inline QuadLanes ReadQuad(const CornerSamples& corners) {
    QuadLanes quad;
    for (int k = 0; k < 4; ++k) {
        ReadFloats(corners.at[k], &TavrinGlimmetSampleData::red, quad.colour[k]);
        quad.strength[k] = ReadFloat(corners.at[k], &TavrinGlimmetSampleData::strength);
    }
    return quad;
}

// The corner samples' positions and radii, widened to double as the shapes take them.
struct CornerPlaces {
    Vector3 position[4];
    Doubles radius[4];
};

[[gnu::always_inline]] inline CornerPlaces ReadPlaces(const CornerSamples& corners) {
    CornerPlaces places;
    for (int k = 0; k < 4; ++k) {
        Floats position[4];  // x, y, z, w
        ReadFloats(corners.at[k], &TavrinGlimmetSampleData::refX, position);
        places.position[k] = {_mm256_cvtps_pd(position[0]), _mm256_cvtps_pd(position[1]),
                              _mm256_cvtps_pd(position[2])};
        places.radius[k] = _mm256_cvtps_pd(ReadFloat(corners.at[k], &TavrinGlimmetSampleData::radius));
    }
    return places;
}

// The corners (in the blend's order) of triangles (p, right, below) and (right, diagonal, below).
constexpr int kTriangleCorners[2][3] = {{0, 2, 1}, {2, 3, 1}};

// Triangle k of each lane's cell worked out from its corners as ShapeOf does it.
[[gnu::always_inline]] inline ShapeLanes WorkedOut(const CornerPlaces& places, int k) {
    const int(&corner)[3] = kTriangleCorners[k];
    ShapeLanes shape;
    shape.origin = places.position[corner[0]];
    shape.e0 = Minus(places.position[corner[1]], shape.origin);
    shape.e1 = Minus(places.position[corner[2]], shape.origin);
    shape.a = Dot(shape.e0, shape.e0), shape.b = Dot(shape.e0, shape.e1), shape.c = Dot(shape.e1, shape.e1);
    shape.det = shape.a * shape.c - shape.b * shape.b;
    for (int j = 0; j < 3; ++j) shape.radius[j] = places.radius[corner[j]];
    return shape;
}

}  // namespace

bool GlimmetFloorFourPixelsAvx2(const GlimmetFloorScene& scene, std::size_t i, GlimmetFloorLanes lanes) {
    if (lanes == GlimmetFloorLanes::kOneCell) return FourPixelsOfOneCell(scene, i);
    const PixelLanes pixels = PixelsAt(scene, i);
    const CornerSamples corners = CornersOf(scene, pixels);
    Nearest nearest;
    if (lanes == GlimmetFloorLanes::kCellPerLane && pixels.oneCell) {
        for (int k = 0; k < 2; ++k)
            Measure(SplatShape(GlimmetFloorShape(scene, pixels.cx[0], pixels.cy[0], k)), k, pixels.P,
                    nearest);
        Composite(scene, i, SplatQuad(scene, pixels.cx[0], pixels.cy[0]), nearest);
        return true;
    }
    if (lanes == GlimmetFloorLanes::kCellPerLane) {
        for (int k = 0; k < 2; ++k) Measure(ReadShapes(scene, pixels, k), k, pixels.P, nearest);
    } else {
        const CornerPlaces places = ReadPlaces(corners);
        for (int k = 0; k < 2; ++k) Measure(WorkedOut(places, k), k, pixels.P, nearest);
    }
    Composite(scene, i, ReadQuad(corners), nearest);
    return true;
}
