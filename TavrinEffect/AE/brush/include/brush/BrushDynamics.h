// Pen and stroke dynamics of one stamp position: how pressure, tilt, velocity, direction and the fades
// drive size, angle, opacity, roundness, scatter and count.
#pragma once

#include <cstdint>
#include <random>

#include "brush/OX_PointerSampleData.h"
#include "brush/StrokeRasterizeBrushParams.h"

/// The seedable random source of jitter, scatter, count and flips: the same seed gives the same stroke on
/// every platform and with any number of threads.
class BrushRandom {
  public:
    static constexpr std::uint32_t kDefaultSeed = 1;
    explicit BrushRandom(std::uint32_t seed = kDefaultSeed) : m_engine(seed) {}
    void Seed(std::uint32_t seed) { m_engine.seed(seed); }
    /// A non-negative draw, as rand() gives one.
    std::int32_t Next() { return static_cast<std::int32_t>(m_engine()); }

  private:
    std::minstd_rand m_engine;
};

/// Factors that carry from position to position within a pass: a control that is None leaves them.
struct DynamicsFactors {
    float roundness = 1;
    float scatter = 1;
    float count = 1;
};

/// The values of one stamp position.
struct StampDynamics {
    float radius = 0;
    float hardnessRadius = 0;
    float angle = 0;
    float opacity = 0;
};

/// The value in 0..1 that a size-like control gives at sample a (b the next sample); false when the control
/// does not apply (None, or a pen control without pen data).
bool ControlFactor(std::int32_t control, std::int32_t fadeRange, const OX_PointerSampleData& a,
                   const OX_PointerSampleData& b, std::int32_t stampCount, float velocityNorm, float& value);
/// The angle that the angle control gives; the angle parameter when the control does not apply.
float ControlAngle(const StrokeRasterizeBrushParams& p, const OX_PointerSampleData& a,
                   const OX_PointerSampleData& b, std::int32_t stampCount, float velocityNorm);

/// The dynamics of sample a (b the sample after it) with draws from random in the order size, angle,
/// opacity (each only when its jitter is positive).
StampDynamics ProcessPointDynamics(const StrokeRasterizeBrushParams& p, const OX_PointerSampleData& a,
                                   const OX_PointerSampleData& b, std::int32_t stampCount, float velocityNorm,
                                   DynamicsFactors& factors, BrushRandom& random);
