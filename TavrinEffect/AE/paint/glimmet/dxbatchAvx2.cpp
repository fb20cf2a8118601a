// The four-point measure of a triangle built for CPUs with AVX2: this file alone is compiled with -mavx2,
// without fused multiply-add and with -ffp-contract=off, so that every lane rounds as the one-point
// evaluation does. The region method's branches become lane masks: each lane takes the value its own branch
// computes, by the same operations; a value no lane needs (a division, mostly) is not computed. Everything
// else has internal linkage, and the build checks that this object defines no other symbol.
#include <immintrin.h>

#include <cfloat>

#include "dxbatch.h"

namespace gx::math3d {
namespace {

// Arithmetic on lanes is written with the operators (GCC's vector types), each operation as the scalar code
// orders it.
using Lanes = __m256d;

Lanes Splat(double x) {
    return _mm256_set1_pd(x);
}
Lanes Load(const double* p) {
    return _mm256_loadu_pd(p);
}
// a < b and a > b as the scalar compares them: false where either is not a number.
Lanes Less(Lanes a, Lanes b) {
    return _mm256_cmp_pd(a, b, _CMP_LT_OQ);
}
Lanes Greater(Lanes a, Lanes b) {
    return _mm256_cmp_pd(a, b, _CMP_GT_OQ);
}
Lanes And(Lanes a, Lanes b) {
    return _mm256_and_pd(a, b);
}
Lanes AndNot(Lanes notThis, Lanes b) {
    return _mm256_andnot_pd(notThis, b);
}
Lanes Or(Lanes a, Lanes b) {
    return _mm256_or_pd(a, b);
}
Lanes Not(Lanes a) {
    return _mm256_xor_pd(a, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
}
// Lane by lane: ifTrue where the mask is set, else ifFalse.
Lanes Pick(Lanes mask, Lanes ifTrue, Lanes ifFalse) {
    return _mm256_blendv_pd(ifFalse, ifTrue, mask);
}
bool Any(Lanes mask) {
    return _mm256_movemask_pd(mask) != 0;
}
// The sign flipped, as the scalar -x.
Lanes Negate(Lanes x) {
    return _mm256_xor_pd(x, Splat(-0.0));
}
// std::clamp(x, 0.0, 1.0): x < 0 gives 0, else 1 < x gives 1, else x (a NaN stays).
Lanes Clamp01(Lanes x) {
    const Lanes zero = _mm256_setzero_pd(), one = Splat(1.0);
    return Pick(Less(x, zero), zero, Pick(Less(one, x), one, x));
}

struct Vector3 {
    Lanes x, y, z;
};

// (a.x b.x + a.y b.y) + a.z b.z, as vector::dot.
Lanes Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector3 Splat(const vector& v) {
    return {Splat(v.x), Splat(v.y), Splat(v.z)};
}

// The region's weights of each lane, which of the region method's branches its own d and e lead to.
struct RegionLanes {
    Lanes s, t;
};

RegionLanes RegionWeights(const TriangleShape& shape, Lanes d, Lanes e) {
    const Lanes a = Splat(shape.a), b = Splat(shape.b), c = Splat(shape.c), det = Splat(shape.det);
    const Lanes zero = _mm256_setzero_pd();
    const Lanes s0 = b * e - c * d, t0 = b * d - a * e;
    const Lanes inside = Less(s0 + t0, det), sNeg = Less(s0, zero), tNeg = Less(t0, zero);
    const Lanes dNeg = Less(d, zero);
    // Beyond the hypotenuse: whether the edge s + t = 1 is nearer than the edge on the side named.
    const Lanes towardsT = Greater(c + e, b + d), towardsS = Greater(a + d, b + e);
    // The lanes on the edge t = 0, on the edge s = 0, on the hypotenuse, and inside: one set for each lane.
    const Lanes onS =
        Or(And(inside, And(tNeg, Or(dNeg, Not(sNeg)))), AndNot(inside, AndNot(sNeg, AndNot(towardsS, tNeg))));
    const Lanes onT = Or(And(inside, AndNot(And(tNeg, dNeg), sNeg)), AndNot(inside, AndNot(towardsT, sNeg)));
    const Lanes onHypotenuse = AndNot(inside, Or(And(sNeg, towardsT), AndNot(sNeg, Or(Not(tNeg), towardsS))));
    const Lanes interior = And(inside, Not(Or(sNeg, tNeg)));
    RegionLanes w{zero, zero};
    if (Any(interior)) w.s = Pick(interior, s0 / det, w.s), w.t = Pick(interior, t0 / det, w.t);
    if (Any(onHypotenuse)) {
        const Lanes beyond = Clamp01((c + e - b - d) / (a - Splat(2.0) * b + c));
        w.s = Pick(onHypotenuse, beyond, w.s), w.t = Pick(onHypotenuse, Splat(1.0) - beyond, w.t);
    }
    if (Any(onS)) w.s = Pick(onS, Clamp01(Negate(d) / a), w.s);
    if (Any(onT)) w.t = Pick(onT, Clamp01(Negate(e) / c), w.t);
    return w;
}

// x finite and within float's range in each float lane: false for an infinity and a NaN.
__m128 Finite(__m128 x) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    return _mm_cmp_ps(magnitude, _mm_set1_ps(FLT_MAX), _CMP_LE_OQ);
}

// Within the radius, both finite, as the one-point evaluation decides it.
unsigned Within(__m128 W, __m128 V) {
    const __m128 W2 = _mm_mul_ps(W, W);
    const __m128 held =
        _mm_and_ps(_mm_cmp_ps(W, _mm_setzero_ps(), _CMP_GT_OQ), _mm_cmp_ps(V, W2, _CMP_LE_OQ));
    const __m128 finite =
        _mm_or_ps(_mm_cmp_ps(W2, _mm_set1_ps(FLT_MAX), _CMP_LE_OQ), _mm_and_ps(Finite(W), Finite(V)));
    return unsigned(_mm_movemask_ps(_mm_and_ps(held, finite)));
}

}  // namespace

unsigned EvaluateFourAvx2(const DX_PolygonShape& shape, const DX_FourPoints& points,
                          DX_FourEvaluations& out) {
    const TriangleShape& triangle = shape.triangle;
    const Vector3 P{Load(points.x), Load(points.y), Load(points.z)};
    const Vector3 origin = Splat(triangle.origin), e0 = Splat(triangle.e0), e1 = Splat(triangle.e1);
    const Vector3 diff{origin.x - P.x, origin.y - P.y, origin.z - P.z};
    const RegionLanes w = RegionWeights(triangle, Dot(e0, diff), Dot(e1, diff));
    // origin + e0 s + e1 t, and the gap from P to it.
    const Vector3 q{origin.x + e0.x * w.s + e1.x * w.t, origin.y + e0.y * w.s + e1.y * w.t,
                    origin.z + e0.z * w.s + e1.z * w.t};
    const Vector3 gap{q.x - P.x, q.y - P.y, q.z - P.z};
    const Lanes u = Splat(1.0) - w.s - w.t;
    const Lanes radius =
        u * Splat(shape.radius[0]) + w.s * Splat(shape.radius[1]) + w.t * Splat(shape.radius[2]);
    const __m128 W = _mm256_cvtpd_ps(radius), V = _mm256_cvtpd_ps(Dot(gap, gap));
    _mm256_storeu_pd(out.qx, q.x), _mm256_storeu_pd(out.qy, q.y), _mm256_storeu_pd(out.qz, q.z);
    _mm256_storeu_pd(out.s, w.s), _mm256_storeu_pd(out.t, w.t);
    _mm_storeu_ps(out.W, W), _mm_storeu_ps(out.V, V);
    return Within(W, V);
}

}  // namespace gx::math3d
