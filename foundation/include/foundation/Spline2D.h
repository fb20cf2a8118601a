#pragma once

#include "foundation/OX_PointTemplate.h"

/// Stroke smoothing geometry: tangent points of a stroke sample and the cubic curve between two
/// samples. Pure functions and a small value type; nothing allocates. Thread-safe except that
/// `Spline2D::GetLength` writes its cache.

using OX_PointF = OX_PointTemplate<float>;

/// Euclidean distance; 0 when the squared distance is 0.
float OX_DistanceF(const OX_PointF& a, const OX_PointF& b);

/// Whether turning from angle a to angle b (radians) the way of increasing angle is the shorter
/// way. Both are taken to whole degrees in [0, 360) as floats; a difference of exactly 180 counts
/// only when a < b, and equal angles fail.
bool IsClockwiseRadiansAngDiffTheClosest(float a, float b);

/// p + length x (cos phi, sin phi), phi being angle - pi/2 when the side test of (angle,
/// referenceAngle) holds, else angle + pi/2.
OX_PointF GetTangetPosition(const OX_PointF& p, float angle, float referenceAngle, float length);

/// The tangent points of sample b between its predecessor a and successor c: `tangentIn` towards
/// a and `tangentOut` towards c, on the bisector's normal, a third of the neighbour distance long
/// for straight runs and bends up to a right angle, shorter for sharper turns, none for a full
/// reversal. `smoothing` is accepted for the callers' sake and not used.
void CalcTangentsForMiddlePoint(const OX_PointF& a, const OX_PointF& b, const OX_PointF& c, float smoothing,
                                OX_PointF& tangentIn, OX_PointF& tangentOut);

/// A cubic Bezier curve from P0 (phase 0) to P3 (phase 1), shaped by P1 and P2, measured by the
/// sum of `stepCount` chords.
class Spline2D {
  public:
    static constexpr float kDefaultStepCount = 100.0f;

    Spline2D() = default;
    Spline2D(float ax0, float ay0, float ax1, float ay1, float ax2, float ay2, float ax3, float ay3);
    Spline2D(const OX_PointF& p0, const OX_PointF& p1, const OX_PointF& p2, const OX_PointF& p3);

    /// Moves the control points only: a measured length stays cached until `ResetData`.
    void Init4Points(float ax0, float ay0, float ax1, float ay1, float ax2, float ay2, float ax3, float ay3);

    /// Step count back to 100, cached length forgotten; the control points stay.
    void ResetData();

    /// The curve point at phase t (de Casteljau); exactly P0 at 0 and P3 at 1.
    void GetValueAtPhase(float t, float& x, float& y) const;
    void GetValueAtPhase(float t, OX_PointF& out) const;
    OX_PointF GetValueAtPhase(float t) const;

    static float Distance(const OX_PointF& a, const OX_PointF& b) { return OX_DistanceF(a, b); }

    /// The sum of `stepCount` chords from phase 0 to 1, cached once measured. 0, not cached, when
    /// all four points coincide or the step count is below 1.
    float GetLength();

    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
    float stepCount = kDefaultStepCount;
    float cachedLength = 0;
};
