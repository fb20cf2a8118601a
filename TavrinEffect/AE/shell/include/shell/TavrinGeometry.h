// Small distance helpers the stroke and UI code share (pixels and composition units).
#pragma once

#include <cmath>

#include "foundation/OX_PointTemplate.h"

inline float OX_Distance(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

inline float OX_Distance(const OX_PointTemplate<float>& a, const OX_PointTemplate<float>& b) {
    return OX_Distance(a.x, a.y, b.x, b.y);
}

/// Short coordinates are widened first: their differences overflow a short at the far ends.
inline float OX_Distance(const OX_PointTemplate<short>& a, const OX_PointTemplate<short>& b) {
    return OX_Distance(float(a.x), float(a.y), float(b.x), float(b.y));
}

/// The squared distance: enough to compare distances without the root.
inline float OX_DistanceUnrooted(const OX_PointTemplate<float>& a, const OX_PointTemplate<float>& b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return dx * dx + dy * dy;
}

inline double distance3DUnrooted(double x1, double y1, double z1, double x2, double y2, double z2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double dz = z2 - z1;
    return dx * dx + dy * dy + dz * dz;
}

inline double distance3D(double x1, double y1, double z1, double x2, double y2, double z2) {
    return std::sqrt(distance3DUnrooted(x1, y1, z1, x2, y2, z2));
}

/// Rounds half up for non-negative values: the truncated value, plus 1 from a fraction of 0.5 on.
inline float OX_Round(float x) {
    const float whole = std::trunc(x);
    return x - whole >= 0.5f ? whole + 1.0f : whole;
}
