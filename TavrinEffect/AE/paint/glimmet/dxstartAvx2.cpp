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

Doubles Load(const double* p) {
    return _mm256_loadu_pd(p);
}
void Store(double* p, Doubles x) {
    _mm256_storeu_pd(p, x);
}

// std::fabs in each lane.
Doubles Magnitude(Doubles x) {
    return _mm256_andnot_pd(Splat(-0.0), x);
}

// a > b ? a : b in each lane: maxpd gives its second operand where either is not a number, as the far test's
// choice of the larger coordinate does.
Doubles AboveOrSecond(Doubles a, Doubles b) {
    return _mm256_max_pd(a, b);
}

// NextFloatUp of the lanes' bounds: false when a lane of `lanes` is not the usual finite float >= +0 (its
// bits at or above those of +infinity, read unsigned), which the plain build steps with the library.
bool NextFloatsUp(const float bound[4], unsigned lanes, __m128& up) {
    const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bound));
    // Unsigned below 0x7f800000: signed, neither negative nor at or above it.
    const __m128i usual = _mm_andnot_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), bits),
                                           _mm_cmpgt_epi32(_mm_set1_epi32(0x7f800000), bits));
    if ((unsigned(_mm_movemask_ps(_mm_castsi128_ps(usual))) & lanes) != lanes) return false;
    up = _mm_castsi128_ps(_mm_add_epi32(bits, _mm_set1_epi32(1)));
    return true;
}

// All ones in the lanes of the bit mask `lanes`.
Doubles LaneMask(unsigned lanes) {
    const __m256i bit = _mm256_setr_epi64x(1, 2, 4, 8);
    return _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(_mm256_set1_epi64x(lanes), bit), bit));
}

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
    if (!NextFloatsUp(bound, scan.lanes, up)) return false;
    const Doubles x = Load(points.x), y = Load(points.y), z = Load(points.z);
    // FarTestAt: the larger of x and y, then of that and z.
    const Doubles scale = Splat(1.0) + AboveOrSecond(AboveOrSecond(Magnitude(x), Magnitude(y)), Magnitude(z));
    const Doubles slack = Splat(kFarSlackPerScale) * scale;
    const Doubles slack2 = slack * slack;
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
