/*
 * Checks ProcessPointDynamics, which turns a pair of pointer samples, a stamp count and a velocity
 * norm into a stamp's radius, hardness radius, opacity and angle, plus the roundness, scatter and
 * count factors it carries. One table drives every control source through all six controls at
 * once. Further tests cover pen controls on mouse input, the rise and fall of the fade loop, the
 * draw order of the jitters and the minimums, and the floor on a zero radius.
 */
#include "brush/BrushDynamics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The step from kA to kB is 30 by 40 pixels, which is 50 pixels long.
constexpr float kNorm = 2000.0f;  // velocity norm: a 50-pixel step gives velocity 0.5
constexpr int kStamps = 5;        // with fade range 2: fade position 1.25
// One full turn in radians. Dividing by it expresses the direction in turns.
constexpr double kTurn = 6.28318530718;

// A pen sample with button down and pen data valid. Pressure 0.3 gives the pressure factor 0.3,
// and 0.7 inverted. The tilt of 60 gives the tilt factors 1 - 60/180 and 60/180.
OX_PointerSampleData PenAt(float x, float y) {
    OX_PointerSampleData s{};
    s.x = x;
    s.y = y;
    s.buttonDown = s.penValid = s.penFlag = true;
    s.pressure = 0.3f;
    s.tiltX = 30;
    s.tiltY = -60;
    return s;
}

const OX_PointerSampleData kA = PenAt(100, 100);
const OX_PointerSampleData kB = PenAt(130, 140);

StrokeRasterizeBrushParams Base() {
    StrokeRasterizeBrushParams p;
    p.radius = 10;
    p.hardnessRadius = 5;
    p.flow = 0.5f;
    p.angle = 10;
    p.sizeFadeRange = p.opacityFadeRange = p.roundnessFadeRange = p.scatterFadeRange = p.countFadeRange =
        p.angleFadeRange = 2;
    return p;
}

struct ControlCase {
    std::int32_t control;
    double factor;  // what size, opacity, roundness, scatter and count take
    double angle;   // what the angle control gives with angle 10
};

// The direction of the kA to kB step in turns. The inverted control uses the reversed step. The
// table takes its magnitude as the factor and adds it times 360 degrees to the angle.
const double kDirection = std::atan2(40.0, 30.0) / kTurn;
const double kInvertedDirection = std::atan2(-40.0, -30.0) / kTurn;

// A scalar factor f moves the angle to 10 + f * 360 - 180. So the fade-loop row, with factor 0.5,
// leaves the angle at 10, while pressure 0.3 gives 10 + 108 - 180 = -62.
const ControlCase kControls[] = {
    {kControlPenPressure, 0.3, 10 + 0.3 * 360 - 180},
    {kControlInvertedPenPressure, 0.7, 10 + 0.7 * 360 - 180},
    {kControlPenTilt, 1 - 60.0 / 180, 10 + std::atan2(60.0f, -30.0f) * -57.0},
    {kControlInvertedPenTilt, 60.0 / 180, 10 + std::atan2(-60.0f, 30.0f) * -57.0},
    {kControlVelocity, 0.5, 10 + 0.5 * 360 - 180},
    {kControlInvertedVelocity, 0.5, 10 + 0.5 * 360 - 180},
    {kControlDirection, std::fabs(kDirection), 10 + kDirection * 360},
    {kControlInvertedDirection, std::fabs(kInvertedDirection), 10 + kInvertedDirection * 360},
    {kControlFadeIn, 1.0, 10 + 360 - 180},
    {kControlFadeOut, 0.0, 10 - 180},
    {kControlFadeLoop, 0.5, 10},
};

// A fresh BrushRandom for each row keeps draws from one row from shifting the next. With no jitter
// set, none should be drawn.
TEST(BrushDynamics, EveryControlOnEveryValue) {
    for (const ControlCase& c : kControls) {
        BrushRandom random;
        StrokeRasterizeBrushParams p = Base();
        p.sizeControl = p.opacityControl = p.roundnessControl = p.scatterControl = p.countControl =
            p.angleControl = c.control;
        DynamicsFactors f;
        const StampDynamics d = ProcessPointDynamics(p, kA, kB, kStamps, kNorm, f, random);
        // The radius is the factor times the base radius 10, floored at 0.0001. The hardness
        // radius is the factor times 5, floored at 0.001. Opacity is the factor times the flow of
        // 0.5.
        const double size = std::max(c.factor * 10, 0.0001);
        EXPECT_NEAR(d.radius, size, 1e-4) << c.control;
        EXPECT_NEAR(d.hardnessRadius, std::max(c.factor * 5, 0.001), 1e-4) << c.control;
        EXPECT_NEAR(d.opacity, c.factor * 0.5, 1e-5) << c.control;
        EXPECT_NEAR(f.roundness, c.factor, 1e-5) << c.control;
        EXPECT_NEAR(f.scatter, c.factor, 1e-5) << c.control;
        EXPECT_NEAR(f.count, c.factor, 1e-5) << c.control;
        EXPECT_NEAR(d.angle, c.angle, 1e-3) << c.control;
    }
}

TEST(BrushDynamics, PenControlsWithoutPenDataLeaveEverything) {
    OX_PointerSampleData mouse = kA;
    mouse.penFlag = false;
    StrokeRasterizeBrushParams p = Base();
    p.sizeControl = p.opacityControl = p.roundnessControl = p.angleControl = kControlPenPressure;
    // The carried roundness of 0.25 must come back unchanged, since pressure does not apply
    // without the pen flag.
    DynamicsFactors f{0.25f, 1, 1};
    BrushRandom random;
    const StampDynamics d = ProcessPointDynamics(p, mouse, kB, kStamps, kNorm, f, random);
    EXPECT_FLOAT_EQ(d.radius, 10);
    EXPECT_FLOAT_EQ(d.opacity, 0.5f);
    EXPECT_FLOAT_EQ(d.angle, 10);
    EXPECT_FLOAT_EQ(f.roundness, 0.25f) << "a control that does not apply keeps the carried factor";
}

TEST(BrushDynamics, FadeLoopRisesAndFalls) {
    // Each pair is a stamp count and the size factor it should give. The factor climbs to 1 at two
    // stamps, which is the fade range, and falls back to 0 at four.
    const std::pair<int, double> points[] = {{0, 0.0}, {1, 0.5}, {2, 1.0}, {3, 0.5}, {4, 0.0}};
    StrokeRasterizeBrushParams p = Base();
    p.sizeControl = kControlFadeLoop;
    for (auto [stamps, expected] : points) {
        DynamicsFactors f;
        BrushRandom random;
        const StampDynamics d = ProcessPointDynamics(p, kA, kB, stamps, kNorm, f, random);
        EXPECT_NEAR(d.radius, std::max(expected * 10, 0.0001), 1e-5) << stamps;
    }
}

// The three jitters draw in the order size, angle, opacity from seed 7. The minimums then map a
// factor f to f * (1 - min) + min. Example: roundness 0.5 with a minimum of 30% gives 0.65, and
// scatter 0.5 with a minimum of 50% gives 0.75.
TEST(BrushDynamics, JittersDrawInOrderAndMinimumsLiftTheFactors) {
    StrokeRasterizeBrushParams p = Base();
    p.sizeJitter = 100;
    p.angleJitter = 50;
    p.opacityJitter = 40;
    p.minimumSize = 20;
    p.minimumOpacity = 10;
    p.minimumRoundness = 30;
    p.minimumScatter = 50;
    BrushRandom expected(7), random(7);
    // Size jitter 100 lets the factor drop from 1 toward 0 by the draw over 1000.
    const float fs = float(expected.Next() % 1001) / -1000.0f + 1.0f;
    // Angle jitter 50 scales a spread of ±180 degrees by half around the base angle 10.
    const float angle = 10 + (float(expected.Next() % 1001) / 1000.0f * 360.0f - 180.0f) * 0.5f;
    const float fo = float(expected.Next() % 1001) / -1000.0f * 0.4f + 1.0f;
    DynamicsFactors f{0.5f, 0.5f, 1};
    const StampDynamics d = ProcessPointDynamics(p, kA, kB, kStamps, kNorm, f, random);
    EXPECT_NEAR(d.radius, 10 * (fs * 0.8f + 0.2f), 1e-4);
    EXPECT_NEAR(d.angle, angle, 1e-4);
    EXPECT_NEAR(d.opacity, (fo * 0.9f + 0.1f) * 0.5f, 1e-5);
    EXPECT_NEAR(f.roundness, 0.5f * 0.7f + 0.3f, 1e-6);
    EXPECT_NEAR(f.scatter, 0.75f, 1e-6);
    // If the next draws of both generators match, the code took no fourth draw.
    EXPECT_EQ(random.Next(), expected.Next()) << "exactly three draws";
}

// Fade out at 100 stamps drives the size factor to 0. Both radii then land on their floors.
TEST(BrushDynamics, ZeroSizeIsRaisedToTheSmallestRadius) {
    StrokeRasterizeBrushParams p = Base();
    p.sizeControl = kControlFadeOut;
    DynamicsFactors f;
    BrushRandom random;
    const StampDynamics d = ProcessPointDynamics(p, kA, kB, 100, kNorm, f, random);
    EXPECT_FLOAT_EQ(d.radius, 0.0001f);
    EXPECT_FLOAT_EQ(d.hardnessRadius, 0.001f);
}

}  // namespace
