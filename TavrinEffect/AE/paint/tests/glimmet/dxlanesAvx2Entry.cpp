// The lane pieces' region method with a triangle in each lane, as the render bench's floor takes it, reached
// by the tests: built with -mavx2 like the files that use it (the build checks that this object defines no
// symbol but its entry).
#include "dxlanesAvx2Entry.h"

#include "glimmet/dxlanesAvx2.h"

void RegionWeightsInLanesAvx2(const FourRegionInputs& in, double (&s)[4], double (&t)[4]) {
    using namespace gx::math3d;
    const auto load = [](const double(&lanes)[4]) { return _mm256_loadu_pd(lanes); };
    const Weights w = RegionWeights(load(in.a), load(in.b), load(in.c), load(in.det), load(in.d), load(in.e));
    _mm256_storeu_pd(s, w.s), _mm256_storeu_pd(t, w.t);
}
