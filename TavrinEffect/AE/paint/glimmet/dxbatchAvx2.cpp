// The four-point measure of a triangle built for CPUs with AVX2: this file alone is compiled with -mavx2,
// without fused multiply-add and with -ffp-contract=off, so that every lane rounds as the one-point
// evaluation does. The region method's branches become lane masks (dxlanesAvx2.h): each lane takes the value
// its own branch computes, by the same operations; a value no lane needs (a division, mostly) is not
// computed. Everything else has internal linkage, and the build checks that this object defines no other
// symbol.
#include <immintrin.h>

#include "dxbatch.h"
#include "dxlanesAvx2.h"

namespace gx::math3d {

unsigned EvaluateFourAvx2(const DX_PolygonShape& shape, const DX_FourPoints& points,
                          DX_FourEvaluations& out) {
    const Evaluations four = EvaluateInLanes(Splat(shape), {Load(points.x), Load(points.y), Load(points.z)});
    Store(out.qx, four.q.x), Store(out.qy, four.q.y), Store(out.qz, four.q.z);
    Store(out.s, four.w.s), Store(out.t, four.w.t);
    _mm_storeu_ps(out.W, four.W), _mm_storeu_ps(out.V, four.V);
    return four.within;
}

}  // namespace gx::math3d
