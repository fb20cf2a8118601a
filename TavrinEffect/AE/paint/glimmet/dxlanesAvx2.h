// Four doubles at once for the files built for AVX2 alone (compiled with -mavx2, without fused multiply-add
// and with -ffp-contract=off): lane masks, a vector of three lane registers and the region method's weights
// of a triangle's closest point, each operation as the one-point code orders it, so that every lane rounds as
// it does. Everything here has internal linkage (the unnamed namespace): a copy built with AVX2 instructions
// must never be the one the linker keeps for callers on any CPU. Include it from no other file.
#pragma once

#include <immintrin.h>

#include "dxmesh.h"

namespace gx::math3d {
namespace {

// Arithmetic on lanes is written with the operators (GCC's vector types), each operation as the scalar code
// orders it.
using Doubles = __m256d;

inline Doubles Splat(double x) {
    return _mm256_set1_pd(x);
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
inline bool Any(Doubles mask) {
    return _mm256_movemask_pd(mask) != 0;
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

}  // namespace
}  // namespace gx::math3d
