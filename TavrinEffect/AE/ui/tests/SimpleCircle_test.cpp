#include "ui/SimpleCircle.h"

#include <gtest/gtest.h>

#include "UITreeTestSupport.h"

namespace {

// The ellipse of a 100 x 40 rectangle: centre (50, 20), radii 50 and 20. A wide ellipse tells a test of
// (dx/rx)^2 + (dy/ry)^2 <= 1 from one that mixes up the axes.
TEST(SimpleCircle, HitsExactlyTheInscribedEllipse) {
    TreeFixture fixture;
    SimpleCircle circle(&fixture.globalData);
    circle.SetRect(MakeRect(0, 0, 40, 100));
    struct Case {
        int x, y;
        bool hit;
    };
    const Case cases[] = {
        {50, 20, true},    // centre
        {0, 20, true},     // left end of the long axis
        {100, 20, true},   // right end
        {50, 0, true},     // top of the short axis
        {50, 40, true},    // bottom
        {90, 30, true},    // 0.64 + 0.25 = 0.89
        {95, 30, false},   // 0.81 + 0.25 = 1.06
        {10, 8, true},     // 0.64 + 0.36 = 1: the edge is inside
        {10, 7, false},    // 0.64 + 0.4225
        {0, 0, false},     // corner of the rectangle
        {101, 20, false},  // outside the rectangle
    };
    for (const Case& c : cases) {
        EXPECT_EQ(circle.DetectHit(c.x, c.y) == &circle, c.hit) << c.x << "," << c.y;
    }
}

TEST(SimpleCircle, ZeroWidthIsTheSegmentBetweenItsEdges) {
    TreeFixture fixture;
    SimpleCircle circle(&fixture.globalData);
    circle.SetRect(MakeRect(0, 10, 40, 10));
    EXPECT_EQ(circle.DetectHit(10, 0), &circle);
    EXPECT_EQ(circle.DetectHit(10, 40), &circle);
    EXPECT_EQ(circle.DetectHit(11, 20), nullptr);
}

TEST(SimpleCircle, AChildHitOutsideTheEllipseIsStillTheAnswer) {
    TreeFixture fixture;
    SimpleCircle circle(&fixture.globalData);
    circle.SetRect(MakeRect(0, 0, 100, 100));
    SimpleBox& corner = AddChildAt<SimpleBox>(circle, MakeRect(0, 0, 10, 10));
    EXPECT_EQ(circle.DetectHit(2, 2), &corner);
    EXPECT_EQ(circle.DetectHit(2, 50), &circle);
    EXPECT_EQ(circle.DetectHit(12, 12), nullptr);
}

}  // namespace
