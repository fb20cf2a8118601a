/*
 * Provides 2D curve geometry: point distance, a test for which way one angle lies from another,
 * tangent handles at the middle point of three, and cubic Bézier segments. Spline2D stores four
 * control points, evaluates them by repeated linear interpolation, and measures its length by
 * summing straight chords. The length is cached until ResetData clears it.
 */
#include "foundation/Spline2D.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kDegreesPerRadian = 57.2957795;

// A tangent a third of the neighbour distance long keeps the curve inside the polyline's hull.
constexpr double kTangentShare = 0.33333;

// Wraps to [0, 360) whenever the angle is above -360 degrees. For example, 7 radians is about
// 401.07 degrees, and fmod(761.07, 360) gives 41.07.
float WholeDegrees(float radians) {
    return static_cast<float>(std::fmod(radians * kDegreesPerRadian + 360.0, 360.0));
}

// The normal of `angle` that lies on the side of `referenceAngle`, at `length` from p.
OX_PointF TangentPoint(const OX_PointF& p, double angle, float referenceAngle, double length) {
    // The normal's side is chosen so that it points toward the reference angle.
    const bool turn = IsClockwiseRadiansAngDiffTheClosest(static_cast<float>(angle), referenceAngle);
    const double phi = turn ? angle - kHalfPi : angle + kHalfPi;
    return {static_cast<float>(p.x + length * std::cos(phi)),
            static_cast<float>(p.y + length * std::sin(phi))};
}

float DirectionFrom(const OX_PointF& from, const OX_PointF& to) {
    // Adding 2π puts the result in (π, 3π], which keeps it positive for WholeDegrees.
    return static_cast<float>(std::atan2(to.y - from.y, to.x - from.x) + kTwoPi);
}

float Lerp(float a, float b, float s, float t) {
    return a * s + b * t;
}

// Three levels of interpolation give the cubic Bézier point; t = 0 yields p0 and t = 1 yields p3.
float CubicAt(float p0, float p1, float p2, float p3, float t) {
    const float s = 1.0f - t;
    const float q0 = Lerp(p0, p1, s, t);
    const float q1 = Lerp(p1, p2, s, t);
    const float q2 = Lerp(p2, p3, s, t);
    return Lerp(Lerp(q0, q1, s, t), Lerp(q1, q2, s, t), s, t);
}

}  // namespace

float OX_DistanceF(const OX_PointF& a, const OX_PointF& b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float squared = dx * dx + dy * dy;
    return squared == 0.0f ? 0.0f : std::sqrt(squared);
}

// True when going from a to b by increasing angle takes at most 180 degrees. For example, a = 10
// and b = 100 gives true, and a = 350 and b = 10 also gives true, because 340 > 180. An exact 180
// counts as true only when a < b.
bool IsClockwiseRadiansAngDiffTheClosest(float a, float b) {
    const float degreesA = WholeDegrees(a);
    const float degreesB = WholeDegrees(b);
    if (degreesA < degreesB) {
        return degreesB - degreesA <= 180.0f;
    }
    return degreesA - degreesB > 180.0f;
}

OX_PointF GetTangetPosition(const OX_PointF& p, float angle, float referenceAngle, float length) {
    return TangentPoint(p, angle, referenceAngle, length);
}

void CalcTangentsForMiddlePoint(const OX_PointF& a, const OX_PointF& b, const OX_PointF& c,
                                float /*smoothing*/, OX_PointF& tangentIn, OX_PointF& tangentOut) {
    // Both directions point into b, one from a and one from c, and the mean bisects them.
    const float alpha = DirectionFrom(a, b);
    const float gamma = DirectionFrom(c, b);
    double mean = (alpha + gamma) * 0.5;
    double spread = std::fabs(static_cast<double>(alpha) - gamma);
    // When the two angles straddle the wrap, the raw mean points the opposite way; adding π flips
    // it to the true bisector, and the spread is folded back below π.
    if (spread > kPi) {
        mean += kPi;
        spread = kTwoPi - spread;
    }
    // spread is pi on a straight run and 0 where the stroke doubles back.
    const double bend = std::min(1.0, spread * kDegreesPerRadian / 90.0);
    // The bend is squared, so a spread of 45 degrees gives 0.5² × 0.33333 ≈ 0.083, and any spread
    // of 90 degrees or more gets the full share. For example, with a = (0,0), b = (1,0) and c =
    // (2,0), alpha is 2π and gamma is 3π, so the spread is π, the mean is 2.5π, and both handles
    // lie on the line about 0.333 from b.
    const double factor = bend * bend * kTangentShare;
    // Each handle's length scales with the distance to its own neighbour, and it lies on that
    // neighbour's side.
    tangentIn = TangentPoint(b, mean, alpha, OX_DistanceF(b, a) * factor);
    tangentOut = TangentPoint(b, mean, gamma, OX_DistanceF(b, c) * factor);
}

Spline2D::Spline2D(float ax0, float ay0, float ax1, float ay1, float ax2, float ay2, float ax3, float ay3) {
    Init4Points(ax0, ay0, ax1, ay1, ax2, ay2, ax3, ay3);
}

Spline2D::Spline2D(const OX_PointF& p0, const OX_PointF& p1, const OX_PointF& p2, const OX_PointF& p3) {
    Init4Points(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
}

void Spline2D::Init4Points(float ax0, float ay0, float ax1, float ay1, float ax2, float ay2, float ax3,
                           float ay3) {
    x0 = ax0;
    y0 = ay0;
    x1 = ax1;
    y1 = ay1;
    x2 = ax2;
    y2 = ay2;
    x3 = ax3;
    y3 = ay3;
}

// Init4Points does not clear the cache; only this reset makes GetLength measure again.
void Spline2D::ResetData() {
    stepCount = kDefaultStepCount;
    cachedLength = 0.0f;
}

void Spline2D::GetValueAtPhase(float t, float& x, float& y) const {
    x = CubicAt(x0, x1, x2, x3, t);
    y = CubicAt(y0, y1, y2, y3, t);
}

void Spline2D::GetValueAtPhase(float t, OX_PointF& out) const {
    GetValueAtPhase(t, out.x, out.y);
}

OX_PointF Spline2D::GetValueAtPhase(float t) const {
    OX_PointF out;
    GetValueAtPhase(t, out.x, out.y);
    return out;
}

float Spline2D::GetLength() {
    // Zero also means "not measured", so a curve whose length is zero is measured again on every
    // call.
    if (cachedLength != 0.0f) {
        return cachedLength;
    }
    const bool degenerate = x0 == x1 && x1 == x2 && x2 == x3 && y0 == y1 && y1 == y2 && y2 == y3;
    // A stepCount that is NaN or below 1 returns 0 without caching it.
    if (degenerate || !(stepCount >= 1.0f)) {
        return 0.0f;
    }
    double length = 0.0;
    OX_PointF previous{x0, y0};
    // An integer counter: a float one stops advancing past 2^24 steps.
    for (long long k = 1; static_cast<float>(k) <= stepCount; ++k) {
        // With stepCount 4, the points at t = 0.25, 0.5, 0.75 and 1 are joined to p0 by four
        // chords. With a non-integer count such as 4.5, the last t is 4 / 4.5 ≈ 0.889.
        const OX_PointF point = GetValueAtPhase(static_cast<float>(k) / stepCount);
        const double dx = static_cast<double>(point.x) - previous.x;
        const double dy = static_cast<double>(point.y) - previous.y;
        const double squared = dx * dx + dy * dy;
        // The sum is kept in a double and rounded to float only when it is cached.
        length += squared == 0.0 ? 0.0 : std::sqrt(squared);
        previous = point;
    }
    cachedLength = static_cast<float>(length);
    return cachedLength;
}
