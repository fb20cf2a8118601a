// The tests' way into the AVX2 lane pieces (dxlanesAvx2.h), which only files built with -mavx2 include.
#pragma once

/// Lane i: the triangle shape's a, b, c and det and the point's d and e, as the region method takes them.
struct FourRegionInputs {
    double a[4], b[4], c[4], det[4], d[4], e[4];
};

/// The closest points' weights (s, t), lane by lane, by the lane pieces' region method. Call only where the
/// CPU runs AVX2.
void RegionWeightsInLanesAvx2(const FourRegionInputs& in, double (&s)[4], double (&t)[4]);
