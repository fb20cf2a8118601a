// Four doubles at once for the files built for AVX2 alone (compiled with -mavx2, without fused multiply-add
// and with -ffp-contract=off): lane masks, a vector of three lane registers and the region method's weights
// of a triangle's closest point, each operation as the one-point code orders it, so that every lane rounds as
// it does. Everything here has internal linkage (the unnamed namespace): a copy built with AVX2 instructions
// must never be the one the linker keeps for callers on any CPU. Include it from no other file.
#pragma once

#include <immintrin.h>

#include <cfloat>

#include "dxbounds.h"
#include "dxmesh.h"

namespace gx::math3d {
namespace {

// Arithmetic on lanes is written with the operators (GCC's vector types), each operation as the scalar code
// orders it.
using Doubles = __m256d;

inline Doubles Splat(double x) {
    return _mm256_set1_pd(x);
}
inline Doubles Load(const double* p) {
    return _mm256_loadu_pd(p);
}
inline void Store(double* p, Doubles x) {
    _mm256_storeu_pd(p, x);
}
// a < b and a > b as the scalar compares them: false where either is not a number.
inline Doubles Less(Doubles a, Doubles b) {
    return _mm256_cmp_pd(a, b, _CMP_LT_OQ);
}
inline Doubles Greater(Doubles a, Doubles b) {
    return _mm256_cmp_pd(a, b, _CMP_GT_OQ);
}
inline Doubles And(Doubles a, Doubles b) {
    return _mm256_and_pd(a, b);
}
inline Doubles AndNot(Doubles notThis, Doubles b) {
    return _mm256_andnot_pd(notThis, b);
}
inline Doubles Or(Doubles a, Doubles b) {
    return _mm256_or_pd(a, b);
}
inline Doubles Not(Doubles a) {
    return _mm256_xor_pd(a, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
}
// Lane by lane: ifTrue where the mask is set, else ifFalse.
inline Doubles Pick(Doubles mask, Doubles ifTrue, Doubles ifFalse) {
    return _mm256_blendv_pd(ifFalse, ifTrue, mask);
}
inline Doubles AtLeast(Doubles a, Doubles b) {
    return _mm256_cmp_pd(a, b, _CMP_GE_OQ);
}
inline Doubles AtMost(Doubles a, Doubles b) {
    return _mm256_cmp_pd(a, b, _CMP_LE_OQ);
}
inline bool Any(Doubles mask) {
    return _mm256_movemask_pd(mask) != 0;
}
// Bit i set where lane i of the mask is.
inline unsigned LaneBits(Doubles mask) {
    return unsigned(_mm256_movemask_pd(mask));
}
// All ones in the lanes of the bit mask `lanes`.
inline Doubles LaneMask(unsigned lanes) {
    const __m256i bit = _mm256_setr_epi64x(1, 2, 4, 8);
    return _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(_mm256_set1_epi64x(lanes), bit), bit));
}
// std::fabs in each lane.
inline Doubles Magnitude(Doubles x) {
    return _mm256_andnot_pd(Splat(-0.0), x);
}
// a > b ? a : b in each lane: maxpd gives its second operand where either is not a number, as the far test's
// choice of the larger coordinate does.
inline Doubles AboveOrSecond(Doubles a, Doubles b) {
    return _mm256_max_pd(a, b);
}
// The sign flipped, as the scalar -x.
inline Doubles Negate(Doubles x) {
    return _mm256_xor_pd(x, Splat(-0.0));
}
// std::clamp(x, 0.0, 1.0): x < 0 gives 0, else 1 < x gives 1, else x (a NaN stays).
inline Doubles Clamp01(Doubles x) {
    const Doubles zero = _mm256_setzero_pd(), one = Splat(1.0);
    return Pick(Less(x, zero), zero, Pick(Less(one, x), one, x));
}

/// A vector in each lane.
struct Vector3 {
    Doubles x, y, z;
};

// (a.x b.x + a.y b.y) + a.z b.z, as vector::dot.
inline Doubles Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector3 Splat(const vector& v) {
    return {Splat(v.x), Splat(v.y), Splat(v.z)};
}

/// Each lane's weights (s, t) of its triangle's closest point.
struct Weights {
    Doubles s, t;
};

// The region method (ClosestPointOnShape) in each lane, for the lane's own triangle (its shape's a, b, c and
// det) and its own d and e: the branches become lane masks, each lane takes the value its own branch computes
// by the same operations, and a value no lane needs (a division, mostly) is not computed. Forced inline: the
// AVX2 floor of the render bench, left with calls here, ran 10 to 25% slower (measured).
[[gnu::always_inline]] inline Weights RegionWeights(Doubles a, Doubles b, Doubles c, Doubles det, Doubles d,
                                                    Doubles e) {
    const Doubles zero = _mm256_setzero_pd();
    const Doubles s0 = b * e - c * d, t0 = b * d - a * e;
    const Doubles inside = Less(s0 + t0, det), sNeg = Less(s0, zero), tNeg = Less(t0, zero);
    const Doubles dNeg = Less(d, zero);
    // Beyond the hypotenuse: whether the edge s + t = 1 is nearer than the edge on the side named.
    const Doubles towardsT = Greater(c + e, b + d), towardsS = Greater(a + d, b + e);
    // The lanes on the edge t = 0, on the edge s = 0, on the hypotenuse, and inside: one set for each lane.
    const Doubles onS =
        Or(And(inside, And(tNeg, Or(dNeg, Not(sNeg)))), AndNot(inside, AndNot(sNeg, AndNot(towardsS, tNeg))));
    const Doubles onT =
        Or(And(inside, AndNot(And(tNeg, dNeg), sNeg)), AndNot(inside, AndNot(towardsT, sNeg)));
    const Doubles onHypotenuse =
        AndNot(inside, Or(And(sNeg, towardsT), AndNot(sNeg, Or(Not(tNeg), towardsS))));
    const Doubles interior = And(inside, Not(Or(sNeg, tNeg)));
    Weights w{zero, zero};
    if (Any(interior)) w.s = Pick(interior, s0 / det, w.s), w.t = Pick(interior, t0 / det, w.t);
    if (Any(onHypotenuse)) {
        const Doubles beyond = Clamp01((c + e - b - d) / (a - Splat(2.0) * b + c));
        w.s = Pick(onHypotenuse, beyond, w.s), w.t = Pick(onHypotenuse, Splat(1.0) - beyond, w.t);
    }
    if (Any(onS)) w.s = Pick(onS, Clamp01(Negate(d) / a), w.s);
    if (Any(onT)) w.t = Pick(onT, Clamp01(Negate(e) / c), w.t);
    return w;
}

// FarTestAt(P).slack2 in each lane: the larger of x and y, then of that and z.
inline Doubles FarSlack2(Doubles x, Doubles y, Doubles z) {
    const Doubles scale = Splat(1.0) + AboveOrSecond(AboveOrSecond(Magnitude(x), Magnitude(y)), Magnitude(z));
    const Doubles slack = Splat(kFarSlackPerScale) * scale;
    return slack * slack;
}

// NextFloatUp of the float lanes `bits`: false when a lane of `lanes` is not the usual finite float >= +0
// (its bits at or above those of +infinity, read unsigned), which the plain build steps with the library.
inline bool NextFloatsUp(__m128i bits, unsigned lanes, __m128& up) {
    // Unsigned below 0x7f800000: signed, neither negative nor at or above it.
    const __m128i usual = _mm_andnot_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), bits),
                                           _mm_cmpgt_epi32(_mm_set1_epi32(0x7f800000), bits));
    if ((unsigned(_mm_movemask_ps(_mm_castsi128_ps(usual))) & lanes) != lanes) return false;
    up = _mm_castsi128_ps(_mm_add_epi32(bits, _mm_set1_epi32(1)));
    return true;
}

// x finite and within float's range in each float lane: false for an infinity and a NaN.
inline __m128 Finite(__m128 x) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    return _mm_cmp_ps(magnitude, _mm_set1_ps(FLT_MAX), _CMP_LE_OQ);
}

// Within the radius, both finite, as the one-point evaluation decides it.
inline unsigned Within(__m128 W, __m128 V) {
    const __m128 W2 = _mm_mul_ps(W, W);
    const __m128 held =
        _mm_and_ps(_mm_cmp_ps(W, _mm_setzero_ps(), _CMP_GT_OQ), _mm_cmp_ps(V, W2, _CMP_LE_OQ));
    const __m128 finite =
        _mm_or_ps(_mm_cmp_ps(W2, _mm_set1_ps(FLT_MAX), _CMP_LE_OQ), _mm_and_ps(Finite(W), Finite(V)));
    return unsigned(_mm_movemask_ps(_mm_and_ps(held, finite)));
}

/// A triangle in each lane, as DX_PolygonShape holds one: its shape (TriangleShape's members) and its
/// corners' weighted radii.
struct LaneShapes {
    Vector3 origin, e0, e1;
    Doubles a, b, c, det;
    Doubles radius[3];
    Doubles degenerate;  ///< a lane mask
};

// The same shape in every lane, of a shape that is not degenerate.
inline LaneShapes Splat(const DX_PolygonShape& shape) {
    const TriangleShape& triangle = shape.triangle;
    return {Splat(triangle.origin), Splat(triangle.e0),
            Splat(triangle.e1),     Splat(triangle.a),
            Splat(triangle.b),      Splat(triangle.c),
            Splat(triangle.det),    {Splat(shape.radius[0]), Splat(shape.radius[1]), Splat(shape.radius[2])},
            _mm256_setzero_pd()};
}

// WriteShapeOf in each lane, of the corners p0, p1 and p2 (and the radii given).
inline LaneShapes ShapesOf(const Vector3& p0, const Vector3& p1, const Vector3& p2,
                           const Doubles (&radius)[3]) {
    const Vector3 e0{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, e1{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    const Doubles a = Dot(e0, e0), b = Dot(e0, e1), c = Dot(e1, e1);
    const Doubles det = a * c - b * b;
    const Doubles zero = _mm256_setzero_pd();
    // !(det > 1e-12 * a * c) || a <= 0.0 || c <= 0.0
    const Doubles degenerate =
        Or(Not(Greater(det, Splat(1e-12) * a * c)), Or(AtMost(a, zero), AtMost(c, zero)));
    return {p0, e0, e1, a, b, c, det, {radius[0], radius[1], radius[2]}, degenerate};
}

/// One triangle measured at a point in each lane: the closest point q, its weights, the interpolated radius W
/// and the squared distance V (both rounded to float), and the lanes within the radius (none where the lane's
/// triangle is degenerate).
struct Evaluations {
    Vector3 q;
    Weights w;
    __m128 W, V;
    unsigned within;
};

// The one-point evaluation in each lane, operation for operation.
[[gnu::always_inline]] inline Evaluations EvaluateInLanes(const LaneShapes& shape, const Vector3& P) {
    const Vector3 &origin = shape.origin, &e0 = shape.e0, &e1 = shape.e1;
    const Vector3 diff{origin.x - P.x, origin.y - P.y, origin.z - P.z};
    const Weights w = RegionWeights(shape.a, shape.b, shape.c, shape.det, Dot(e0, diff), Dot(e1, diff));
    // origin + e0 s + e1 t, and the gap from P to it.
    const Vector3 q{origin.x + e0.x * w.s + e1.x * w.t, origin.y + e0.y * w.s + e1.y * w.t,
                    origin.z + e0.z * w.s + e1.z * w.t};
    const Vector3 gap{q.x - P.x, q.y - P.y, q.z - P.z};
    const Doubles u = Splat(1.0) - w.s - w.t;
    const Doubles radius = u * shape.radius[0] + w.s * shape.radius[1] + w.t * shape.radius[2];
    const __m128 W = _mm256_cvtpd_ps(radius), V = _mm256_cvtpd_ps(Dot(gap, gap));
    return {q, w, W, V, Within(W, V) & ~LaneBits(shape.degenerate)};
}

}  // namespace
}  // namespace gx::math3d
