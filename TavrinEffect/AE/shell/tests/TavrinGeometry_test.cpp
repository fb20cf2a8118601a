/*
 * Checks the geometry helpers: the three forms of plane distance agree with each other, short
 * points at the range limits are handled, the space distance and its square are right, and
 * rounding goes half up.
 */
#include "shell/TavrinGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(Geometry, PlaneDistancesAgreeAcrossTheirForms) {
    struct Case {
        float x1, y1, x2, y2, distance;
    };
    // The cases use 3-4-5 and 6-8-10 right triangles, one of them offset to (-1, -1), plus a zero
    // distance.
    const Case cases[] = {{0, 0, 3, 4, 5}, {-1, -1, 2, 3, 5}, {7, 7, 7, 7, 0}, {0, 0, -6, 8, 10}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(OX_Distance(c.x1, c.y1, c.x2, c.y2), c.distance);
        const OX_PointTemplate<float> a{c.x1, c.y1}, b{c.x2, c.y2};
        EXPECT_FLOAT_EQ(OX_Distance(a, b), c.distance);
        EXPECT_FLOAT_EQ(OX_DistanceUnrooted(a, b), c.distance * c.distance);
    }
}

TEST(Geometry, ShortPointsAtTheFarEndsDoNotOverflow) {
    // The difference 65535 does not fit in a short, so the subtraction must happen in a wider
    // type.
    const OX_PointTemplate<short> a{-32768, 0}, b{32767, 0};
    EXPECT_FLOAT_EQ(OX_Distance(a, b), 65535.0f);
}

TEST(Geometry, SpaceDistances) {
    // The differences 2, 3 and 6 give a squared distance of 49 and a distance of 7.
    EXPECT_DOUBLE_EQ(distance3D(1, 2, 3, 3, 5, 9), 7.0);
    EXPECT_DOUBLE_EQ(distance3DUnrooted(1, 2, 3, 3, 5, 9), 49.0);
}

TEST(Geometry, RoundsHalfUp) {
    // 0.5 goes up to 1 and 1.5 up to 2, while 2.4999 stays at 2.
    const float in[] = {0.0f, 0.49f, 0.5f, 1.5f, 2.4999f, 7.0f};
    const float out[] = {0.0f, 0.0f, 1.0f, 2.0f, 2.0f, 7.0f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(OX_Round(in[i]), out[i]) << in[i];
}

}  // namespace
