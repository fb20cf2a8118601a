// A kept lone triangle measured at four query points at once, built for CPUs with AVX2: where the point lies
// along z against the triangle's edges, then for the points inside, the triangle's closest point, its box,
// the far test's limit, the depth and the texture-map position, each worked out for the four in lanes where
// DX_LoneTriangle's plain build works them out point by point. This file alone is compiled with -mavx2,
// without fused multiply-add and with -ffp-contract=off, so that every lane rounds as the one-point answer
// does; each operation is its own, in the same order. Everything else has internal linkage, and the build
// checks that this object defines no other symbol.
#include <immintrin.h>

#include "dxbatch.h"
#include "dxlanesAvx2.h"

namespace gx::math3d {
namespace {

// a < b in each float lane: false where either is not a number.
__m128 LessFloats(__m128 a, __m128 b) {
    return _mm_cmp_ps(a, b, _CMP_LT_OQ);
}

// Where the lanes' points lie in the polygon's box and, taken in floats, strictly inside its box as placed:
// DX_LoneMeasures::Holds in each lane.
unsigned HeldByBoxes(const DX_LoneMeasures& lone, const Vector3& P) {
    const Doubles inBox = And(And(And(AtMost(Splat(lone.boxLo.x), P.x), AtMost(P.x, Splat(lone.boxHi.x))),
                                  And(AtMost(Splat(lone.boxLo.y), P.y), AtMost(P.y, Splat(lone.boxHi.y)))),
                              And(AtMost(Splat(lone.boxLo.z), P.z), AtMost(P.z, Splat(lone.boxHi.z))));
    const DX_FloatBox& box = lone.walkBox;
    const __m128 x = _mm256_cvtpd_ps(P.x), y = _mm256_cvtpd_ps(P.y), z = _mm256_cvtpd_ps(P.z);
    const __m128 strictly = _mm_and_ps(
        _mm_and_ps(_mm_and_ps(LessFloats(_mm_set1_ps(box.lo[0]), x), LessFloats(x, _mm_set1_ps(box.hi[0]))),
                   _mm_and_ps(LessFloats(_mm_set1_ps(box.lo[1]), y), LessFloats(y, _mm_set1_ps(box.hi[1])))),
        _mm_and_ps(LessFloats(_mm_set1_ps(box.lo[2]), z), LessFloats(z, _mm_set1_ps(box.hi[2]))));
    return LaneBits(inBox) & unsigned(_mm_movemask_ps(strictly));
}

}  // namespace

// EdgesAlongZ::Place in each lane of `lanes`: each edge's depths into depth[edge], and the lanes that lie
// surely inside.
unsigned PlaceFourAvx2(const EdgeLines& edges, const DX_FourPoints& points, unsigned lanes,
                       double (&depth)[3][4]) {
    const Doubles x = Load(points.x), y = Load(points.y);
    Doubles inside = LaneMask(edges.proper ? lanes : 0u);
    for (int k = 2; k >= 0; --k) {
        // Less TurnOf's bound of the rounding.
        const Doubles across = Splat(edges.ex[k]) * (y - Splat(edges.py[k]));
        const Doubles along = Splat(edges.ey[k]) * (x - Splat(edges.px[k]));
        const Doubles d = (across - along) - Splat(1e-12) * (Magnitude(across) + Magnitude(along));
        Store(depth[k], d);
        inside = And(inside, Greater(d, _mm256_setzero_pd()));
    }
    return LaneBits(inside);
}

// The plain AnswersFour's measures of the lanes `held` (inside, as PlaceFourAvx2 found them with `depth`):
// the lanes answered, their closest points' texture-map positions into `out`.
unsigned AnswerFourAvx2(const DX_LoneMeasures& lone, const EdgeLines& edges, const double (&depth)[3][4],
                        unsigned held, const DX_FourPoints& points, DX_ClosestUV (&out)[4]) {
    if (lone.shape.triangle.degenerate) return 0;
    const Vector3 P{Load(points.x), Load(points.y), Load(points.z)};
    const Evaluations four = EvaluateInLanes(lone.shape, P);
    unsigned answered = four.within & held;
    if (answered == 0) return 0;
    answered &= HeldByBoxes(lone, P);
    // FarTest::Limit of V: the lanes within the radius hold a finite V >= +0, the usual float.
    __m128 up;
    if (!NextFloatsUp(_mm_castps_si128(four.V), answered, up)) return 0;
    const Doubles limit =
        AboveOrSecond(FarSlack2(P.x, P.y, P.z), _mm256_cvtps_pd(up) * Splat(kFarLimitMargin));
    // EdgesAlongZ::Deep.
    Doubles deep = LaneMask(answered);
    for (int k = 0; k < 3; ++k) {
        const Doubles d = Load(depth[k]);
        deep = And(deep, AtLeast(d * d, limit * Splat(edges.length2[k]) * Splat(1.0 + 1e-9)));
    }
    answered = LaneBits(deep);
    if (answered == 0) return 0;
    // Interpolate.
    const Doubles u = Splat(1.0) - four.w.s - four.w.t;
    const Vector3 wa = Splat(lone.w[0]), wb = Splat(lone.w[1]), wc = Splat(lone.w[2]);
    const Doubles W = _mm256_cvtps_pd(four.W);
    double mapU[4], mapV[4], distance[4];
    float radius[4];
    Store(mapU, u * wa.x + four.w.s * wb.x + four.w.t * wc.x);
    Store(mapV, u * wa.y + four.w.s * wb.y + four.w.t * wc.y);
    Store(distance, _mm256_sqrt_pd(_mm256_cvtps_pd(four.V)) / W);
    _mm_storeu_ps(radius, four.W);
    for (int lane = 0; lane < 4; ++lane)
        if ((answered >> lane) & 1u) out[lane] = {mapU[lane], mapV[lane], distance[lane], radius[lane]};
    return answered;
}

}  // namespace gx::math3d
