/*
 * Turns pointer samples into per-stamp brush dynamics. ControlFactor maps one control (pen
 * pressure or tilt, velocity, direction, or a fade over the stamp count) to a factor, ControlAngle
 * turns the angle control into degrees, and ProcessPointDynamics applies the size, opacity,
 * roundness, scatter and count controls, then jitter and minimums. Pen controls read sample a;
 * velocity and direction use the step from a to b.
 */
#include "brush/BrushDynamics.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTurn = 6.28318530718;
// Tilt-driven angles use this factor, not 180/pi: brushes are tuned to it.
constexpr float kTiltDegrees = -57.0f;

bool PenUsable(const OX_PointerSampleData& s) {
    return s.penValid && s.penFlag;
}

bool IsPenControl(std::int32_t c) {
    // Relies on the pen controls being numbered in one run from pen pressure to inverted pen tilt.
    return c >= kControlPenPressure && c <= kControlInvertedPenTilt;
}

float TiltFactor(const OX_PointerSampleData& s) {
    const float t = std::max(std::fabs(s.tiltX), std::fabs(s.tiltY));
    // A tilt of 45 on the larger axis gives 0.75; 180 or more gives 0.
    return std::clamp(1.0f - t / 180.0f, 0.0f, 1.0f);
}

float Velocity(const OX_PointerSampleData& a, const OX_PointerSampleData& b, float norm) {
    const double d = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    // Distance times 20 over the norm, capped at 1: a step of 5 with norm 200 gives 0.5; a norm
    // that is not positive counts as full speed.
    return norm > 0 ? float(std::min(d * 20.0 / norm, 1.0)) : 1.0f;
}

double DirectionTurns(const OX_PointerSampleData& a, const OX_PointerSampleData& b, bool inverted) {
    const double sign = inverted ? -1.0 : 1.0;
    // Angle of the step in turns, -0.5..0.5; inverting negates both axes, turning the direction by
    // half a turn.
    return std::atan2(sign * (double(b.y) - a.y), sign * (double(b.x) - a.x)) / kTurn;
}

float FadePosition(std::int32_t stampCount, std::int32_t fadeRange) {
    // Fade ranges run from 1; a zero read from a damaged record must not divide by zero.
    return float(stampCount) / (2.0f * float(std::max(fadeRange, 1)));
}

float FadeValue(std::int32_t control, float f) {
    if (control == kControlFadeIn) return std::min(f, 1.0f);
    if (control == kControlFadeOut) return 1.0f - std::min(f, 1.0f);
    // The loop is a triangle wave over 2 x fadeRange stamps: with range 10, stamp 5 gives 0.5,
    // stamp 10 gives 1 and stamp 15 gives 0.5 again; fade in reaches 1 at stamp 20.
    const float g = f - std::floor(f);
    return g < 0.5f ? 2 * g : (g - 0.5f) * -2.0f + 1.0f;
}

float Jitter(BrushRandom& random, float jitter) {
    // A factor between 1 - jitter% and 1 in 1001 steps: jitter 50 and a draw of 500 give 0.75.
    return float(random.Next() % 1001) / -1000.0f * jitter * 0.01f + 1.0f;
}

float WithMinimum(float factor, float minimumPercent) {
    if (minimumPercent <= 0) return factor;
    const float m = minimumPercent * 0.01f;
    // Lifts 0..1 into m..1: a 20% minimum maps 0 to 0.2 and 0.5 to 0.6.
    return factor * (1 - m) + m;
}

void ApplyControl(std::int32_t control, std::int32_t fade, const OX_PointerSampleData& a,
                  const OX_PointerSampleData& b, std::int32_t count, float norm, float& factor) {
    float value;
    if (ControlFactor(control, fade, a, b, count, norm, value)) factor = value;
}

}  // namespace

bool ControlFactor(std::int32_t control, std::int32_t fadeRange, const OX_PointerSampleData& a,
                   const OX_PointerSampleData& b, std::int32_t stampCount, float velocityNorm, float& value) {
    // Without usable pen data a pen control yields nothing, so the caller's factor stands.
    if (IsPenControl(control) && !PenUsable(a)) return false;
    switch (control) {
        case kControlPenPressure:
            value = a.pressure;
            return true;
        case kControlInvertedPenPressure:
            value = 1 - a.pressure;
            return true;
        case kControlPenTilt:
            value = TiltFactor(a);
            return true;
        case kControlInvertedPenTilt:
            value = 1 - TiltFactor(a);
            return true;
        case kControlVelocity:
            value = Velocity(a, b, velocityNorm);
            return true;
        case kControlInvertedVelocity:
            value = 1 - Velocity(a, b, velocityNorm);
            return true;
        case kControlDirection:
            // The absolute angle, 0..0.5 turns, so steps mirrored across the x axis read the same.
            value = float(std::fabs(DirectionTurns(a, b, false)));
            return true;
        case kControlInvertedDirection:
            value = float(std::fabs(DirectionTurns(a, b, true)));
            return true;
        case kControlFadeIn:
        case kControlFadeOut:
        case kControlFadeLoop:
            value = FadeValue(control, FadePosition(stampCount, fadeRange));
            return true;
        default:
            return false;
    }
}

float ControlAngle(const StrokeRasterizeBrushParams& p, const OX_PointerSampleData& a,
                   const OX_PointerSampleData& b, std::int32_t stampCount, float velocityNorm) {
    const std::int32_t c = p.angleControl;
    if (IsPenControl(c) && !PenUsable(a)) return p.angle;
    switch (c) {
        case kControlPenTilt:
            return p.angle + std::atan2(-a.tiltY, -a.tiltX) * kTiltDegrees;
        case kControlInvertedPenTilt:
            return p.angle + std::atan2(a.tiltY, a.tiltX) * kTiltDegrees;
        case kControlDirection:
        case kControlInvertedDirection:
            return float(p.angle + DirectionTurns(a, b, c == kControlInvertedDirection) * 360.0);
        default:
            break;
    }
    float u;
    if (!ControlFactor(c, p.angleFadeRange, a, b, stampCount, velocityNorm, u)) return p.angle;
    // Other controls map 0..1 to -180..+180 degrees around the base angle; a pressure of 0.75 adds
    // 90.
    return p.angle + u * 360.0f - 180.0f;
}

StampDynamics ProcessPointDynamics(const StrokeRasterizeBrushParams& p, const OX_PointerSampleData& a,
                                   const OX_PointerSampleData& b, std::int32_t count, float norm,
                                   DynamicsFactors& f, BrushRandom& random) {
    // Size and opacity start from 1 at each point; roundness, scatter and count are read from and
    // written back to f, so without a control they carry the caller's value.
    float fs = 1, fo = 1;
    ApplyControl(p.sizeControl, p.sizeFadeRange, a, b, count, norm, fs);
    ApplyControl(p.opacityControl, p.opacityFadeRange, a, b, count, norm, fo);
    ApplyControl(p.roundnessControl, p.roundnessFadeRange, a, b, count, norm, f.roundness);
    ApplyControl(p.scatterControl, p.scatterFadeRange, a, b, count, norm, f.scatter);
    ApplyControl(p.countControl, p.countFadeRange, a, b, count, norm, f.count);
    StampDynamics out;
    out.angle = ControlAngle(p, a, b, count, norm);
    if (p.sizeJitter > 0) fs *= Jitter(random, p.sizeJitter);
    // The minimum is applied to the jittered size, so it bounds the result of both.
    fs = WithMinimum(fs, p.minimumSize);
    out.radius = p.radius * fs;
    out.hardnessRadius = std::max(fs * p.hardnessRadius, p.minHardnessRadius);
    if (out.radius < 0.0001f) {
        out.radius = 0.0001f;
        out.hardnessRadius = p.minHardnessRadius;
    }
    if (p.angleJitter > 0)
        out.angle += (float(random.Next() % 1001) / 1000.0f * 360.0f - 180.0f) * p.angleJitter * 0.01f;
    if (p.opacityJitter > 0) fo *= Jitter(random, p.opacityJitter);
    f.roundness = WithMinimum(f.roundness, p.minimumRoundness);
    // Flow scales the opacity after its minimum, so the minimum is a share of the flow.
    out.opacity = WithMinimum(fo, p.minimumOpacity) * p.flow;
    f.scatter = WithMinimum(f.scatter, p.minimumScatter);
    return out;
}
