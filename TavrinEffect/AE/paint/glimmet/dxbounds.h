// The bounds of the closest-point search: when a triangle's box lies far enough from the query point for the
// triangle to be sure to be farther than the nearest so far, and the windows along x and y outside which a
// box is that far along one axis alone. The one-point search and the four-point lanes' plain build share
// them; the AVX2 lanes repeat them operation for operation with these constants.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dxmesh.h"

namespace gx::math3d {

/// The far test's slack per unit of the coordinates' scale: 2 x 1e-12 x scale (the rounding bound of a
/// closest point) / 1e-6.
constexpr double kFarSlackPerScale = 2e-6;
/// A box distance from which a triangle is farther than a bound: the bound's next float up, times this.
constexpr double kFarLimitMargin = 1.0 + 1e-6;
/// A window's reach past the root of its limit, for the rounding of the root and of the window's ends.
constexpr double kWindowMargin = 1.0 + 1e-9;

/// std::fmin and std::fmax without the library call (a NaN operand gives the other one): the searches form
/// a limit for every winner.
inline double Smaller(double a, double b) {
    return a < b || std::isnan(b) ? a : b;
}
inline double Larger(double a, double b) {
    return a > b || std::isnan(b) ? a : b;
}

/// std::nextafter(x, +infinity), without the library call for the usual finite x >= +0.
inline float NextFloatUp(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // Below the bits of +infinity: the sign clear and the float finite (neither -0 nor a NaN).
    if (bits >= 0x7f800000u) return std::nextafter(x, std::numeric_limits<float>::infinity());
    ++bits;
    std::memcpy(&x, &bits, sizeof bits);
    return x;
}

/// When a triangle's box lies far enough from P, the triangle is sure to be strictly farther than a point
/// at a float distance `bound` (ties matter: the first of equal ones stays). The rounding of the closest
/// point (far below `slack`) could bring it nearer than its box only by a relative 1e-6 here.
struct FarTest {
    double slack2;
    /// The box distance from which a triangle is beyond `bound`.
    double Limit(float bound) const {
        const double above = double(NextFloatUp(bound));
        return Larger(slack2, above * kFarLimitMargin);
    }
};

inline FarTest FarTestAt(const vector& P) {
    const double ax = std::fabs(P.x), ay = std::fabs(P.y), az = std::fabs(P.z);
    // The larger of x and y, then of that and z: each a single maxsd, and the same choice as taking the
    // larger of x and y first to compare with z, NaNs included.
    const double xy = ax > ay ? ax : ay;
    const double scale = 1.0 + (xy > az ? xy : az);
    const double slack = kFarSlackPerScale * scale;
    return {slack * slack};
}

/// The range along one axis outside which a box lies at least sqrt(limit) from P along that axis alone, so
/// that most boxes are passed over with two comparisons. The margin covers the rounding of the root and of
/// the range's ends (the limit is never below FarTest's slack, a millionth of the coordinates).
struct AxisWindow {
    double lo, hi;
    AxisWindow(double at, double limit) {
        const double reach = std::sqrt(limit) * kWindowMargin;
        lo = at - reach, hi = at + reach;
    }
    bool Misses(double boxLo, double boxHi) const { return boxLo >= hi || boxHi <= lo; }
};

}  // namespace gx::math3d
