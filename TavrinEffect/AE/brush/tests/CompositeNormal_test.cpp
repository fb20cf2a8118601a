#include <gtest/gtest.h>

#include "brush/Tavrin_brush_services.h"

namespace {

struct OverCase {
    const char* name;
    PF_PixelFloat top;
    float topOpacity;
    PF_PixelFloat bottom;
    float bottomOpacity;
    PF_PixelFloat expected;
};

// Pixels are alpha, red, green, blue. Expected values from premultiplied "over" turned back to straight
// colour.
const OverCase kCases[] = {
    {"opaque bottom", {0.5f, 1, 0, 0}, 1, {1, 0, 0, 1}, 1, {1, 0.5f, 0, 0.5f}},
    {"half transparent bottom", {0.5f, 1, 0, 0}, 1, {0.5f, 0, 0, 1}, 1, {0.75f, 2 / 3.0f, 0, 1 / 3.0f}},
    {"faint bottom keeps little weight",
     {0.5f, 1, 0, 0},
     1,
     {0.1f, 0, 1, 0},
     1,
     {0.55f, 0.5f / 0.55f, 0.05f / 0.55f, 0}},
    {"opacities scale alphas", {1, 0, 0, 1}, 0.5f, {1, 1, 1, 1}, 0.5f, {0.75f, 1 / 3.0f, 1 / 3.0f, 1}},
    {"empty bottom takes top", {0.4f, 0.2f, 0.3f, 0.4f}, 1, {0, 1, 1, 1}, 1, {0.4f, 0.2f, 0.3f, 0.4f}},
    {"nothing at all is zero", {0, 1, 1, 1}, 1, {0, 1, 1, 1}, 1, {0, 0, 0, 0}},
};

TEST(CompositeNormal, MatchesTheOverRule) {
    for (const OverCase& c : kCases) {
        PF_PixelFloat out{};
        CompositeNormal(c.top, c.topOpacity, c.bottom, c.bottomOpacity, out);
        EXPECT_NEAR(out.alpha, c.expected.alpha, 1e-6f) << c.name;
        EXPECT_NEAR(out.red, c.expected.red, 1e-6f) << c.name;
        EXPECT_NEAR(out.green, c.expected.green, 1e-6f) << c.name;
        EXPECT_NEAR(out.blue, c.expected.blue, 1e-6f) << c.name;
    }
}

TEST(CompositeNormal, ResultMayBeTheBottomPixel) {
    PF_PixelFloat bottom{0.5f, 0, 0, 1};
    CompositeNormal({0.5f, 1, 0, 0}, 1, bottom, 1, bottom);
    EXPECT_NEAR(bottom.alpha, 0.75f, 1e-6f);
    EXPECT_NEAR(bottom.red, 2 / 3.0f, 1e-6f);
}

}  // namespace
