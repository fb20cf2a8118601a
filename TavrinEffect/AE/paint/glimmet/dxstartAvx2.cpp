// The start of the near-box scan of four query points built for CPUs with AVX2: each lane's far test, limit
// and windows (a square root) worked out for the four at once, where the one-point search works them out
// point by point. This file alone is compiled with -mavx2, without fused multiply-add and with
// -ffp-contract=off, so that every lane rounds as the one-point search does; each operation is its own, in
// the same order. Everything else has internal linkage, and the build checks that this object defines no
// other symbol.
#include <immintrin.h>

#include "dxbatch.h"
#include "dxbounds.h"
#include "dxlanesAvx2.h"

namespace gx::math3d {
namespace {

// std::min (std::max) of `from` and each lane of `use` in turn: a lane that is not a number never replaces
// the value kept, so it is left out; the order of the others does not change the value compared.
double Least(Doubles x, Doubles use, double from) {
    const Doubles m = Pick(And(use, _mm256_cmp_pd(x, x, _CMP_ORD_Q)), x, Splat(from));
    const Doubles half = _mm256_min_pd(m, _mm256_permute2f128_pd(m, m, 1));
    return _mm256_cvtsd_f64(_mm256_min_pd(half, _mm256_permute_pd(half, 0b0101)));
}
double Most(Doubles x, Doubles use, double from) {
    const Doubles m = Pick(And(use, _mm256_cmp_pd(x, x, _CMP_ORD_Q)), x, Splat(from));
    const Doubles half = _mm256_max_pd(m, _mm256_permute2f128_pd(m, m, 1));
    return _mm256_cvtsd_f64(_mm256_max_pd(half, _mm256_permute_pd(half, 0b0101)));
}

}  // namespace

bool StartFourAvx2(const DX_FourPoints& points, const float bound[4], DX_FourScan& scan, DX_Region& all) {
    __m128 up;
    if (!NextFloatsUp(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bound)), scan.lanes, up)) return false;
    const Doubles x = Load(points.x), y = Load(points.y), z = Load(points.z);
    const Doubles slack2 = FarSlack2(x, y, z);
    // FarTest::Limit of the bound (Larger, where the bound's side is a number: the bounds are finite), then
    // AxisWindow's reach.
    const Doubles limit = AboveOrSecond(slack2, _mm256_cvtps_pd(up) * Splat(kFarLimitMargin));
    const Doubles reach = _mm256_sqrt_pd(limit) * Splat(kWindowMargin);
    const Doubles xLo = x - reach, xHi = x + reach, yLo = y - reach, yHi = y + reach;
    Store(scan.x, x), Store(scan.y, y), Store(scan.z, z);
    Store(scan.slack2, slack2), Store(scan.boundLimit, limit), Store(scan.limit, limit);
    Store(scan.xLo, xLo), Store(scan.xHi, xHi), Store(scan.yLo, yLo), Store(scan.yHi, yHi);
    const Doubles use = LaneMask(scan.lanes);
    all.lo[0] = Least(xLo, use, all.lo[0]), all.hi[0] = Most(xHi, use, all.hi[0]);
    all.lo[1] = Least(yLo, use, all.lo[1]), all.hi[1] = Most(yHi, use, all.hi[1]);
    return true;
}

}  // namespace gx::math3d
