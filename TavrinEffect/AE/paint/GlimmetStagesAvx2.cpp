// Stage 1's neighbour distances built for CPUs with AVX2: this file alone is compiled with -mavx2, without
// fused multiply-add and with -ffp-contract=off, so every lane rounds as in the two-lane build. Runs of four
// consecutive pixels are measured at once. Everything it instantiates has internal linkage
// (GlimmetNeighbourDistances.h), and the build checks that this object defines no other symbol.
#include <immintrin.h>

#include "GlimmetNeighbourDistances.h"

namespace tavrin {
namespace {

struct FourLanes {
    using V = double __attribute__((vector_size(32)));
    static constexpr int32_t kLanes = 4;
    static V Splat(double x) { return V{x, x, x, x}; }
    static V Load(const double* at) { return _mm256_loadu_pd(at); }
    static void Store(V lanes, double* at) { _mm256_storeu_pd(at, lanes); }
    // d only where it is less, as the two-lane build's minpd.
    static V Smaller(V than, V d) { return _mm256_min_pd(d, than); }
    static V Root(V x) { return _mm256_sqrt_pd(x); }
    static void StoreFloats(V x, float* at) { _mm_storeu_ps(at, _mm256_cvtpd_ps(x)); }
};

}  // namespace

void FindNeighbourDistancesAvx2(const NeighbourRows& rows, int32_t first, int32_t count,
                                const GlimmetPassRows::Distances* above, GlimmetPassRows::Distances* below,
                                double* shortest, float* radius) {
    FindShortestIn<FourLanes>(rows, first, count, above, below, shortest, radius);
}

}  // namespace tavrin
