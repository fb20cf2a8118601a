// The four-point measure of a triangle built for CPUs with AVX2: this file alone is compiled with -mavx2,
// without fused multiply-add and with -ffp-contract=off, so that every lane rounds as the one-point
// evaluation does. The region method's branches become lane masks (dxlanesAvx2.h): each lane takes the value
// its own branch computes, by the same operations; a value no lane needs (a division, mostly) is not computed.
// Everything else has internal linkage, and the build checks that this object defines no other symbol.
#include <immintrin.h>

#include <cfloat>

#include "dxbatch.h"
#include "dxlanesAvx2.h"

namespace gx::math3d {
namespace {

Doubles Load(const double* p) {
    return _mm256_loadu_pd(p);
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
    const Weights w = RegionWeights(Splat(triangle.a), Splat(triangle.b), Splat(triangle.c),
                                    Splat(triangle.det), Dot(e0, diff), Dot(e1, diff));
    // origin + e0 s + e1 t, and the gap from P to it.
    const Vector3 q{origin.x + e0.x * w.s + e1.x * w.t, origin.y + e0.y * w.s + e1.y * w.t,
                    origin.z + e0.z * w.s + e1.z * w.t};
    const Vector3 gap{q.x - P.x, q.y - P.y, q.z - P.z};
    const Doubles u = Splat(1.0) - w.s - w.t;
    const Doubles radius =
        u * Splat(shape.radius[0]) + w.s * Splat(shape.radius[1]) + w.t * Splat(shape.radius[2]);
    const __m128 W = _mm256_cvtpd_ps(radius), V = _mm256_cvtpd_ps(Dot(gap, gap));
    _mm256_storeu_pd(out.qx, q.x), _mm256_storeu_pd(out.qy, q.y), _mm256_storeu_pd(out.qz, q.z);
    _mm256_storeu_pd(out.s, w.s), _mm256_storeu_pd(out.t, w.t);
    _mm_storeu_ps(out.W, W), _mm_storeu_ps(out.V, V);
    return Within(W, V);
}

}  // namespace gx::math3d
