/*
 * Checks CompositeNormal, the over rule on straight-colour float pixels: each alpha is scaled by
 * its opacity, the alphas combine as 1 - (1 - d)(1 - s), and the colour is the bottom mixed toward
 * the top by s over the result alpha. Hand-worked cases pin the values, a channel-by-channel
 * reference pins the exact float rounding over random and extreme inputs, and a last test lets the
 * output alias the bottom pixel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "brush/Tavrin_brush_services.h"

namespace {

// One hand-worked over case with its opacities and expected straight-colour result.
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
        // Second case traced: alpha 1 - 0.5 * 0.5 = 0.75 and top weight 0.5 / 0.75 = 2/3, so red
        // is 2/3 and blue 1/3.
        CompositeNormal(c.top, c.topOpacity, c.bottom, c.bottomOpacity, out);
        EXPECT_NEAR(out.alpha, c.expected.alpha, 1e-6f) << c.name;
        EXPECT_NEAR(out.red, c.expected.red, 1e-6f) << c.name;
        EXPECT_NEAR(out.green, c.expected.green, 1e-6f) << c.name;
        EXPECT_NEAR(out.blue, c.expected.blue, 1e-6f) << c.name;
    }
}

// The colour mix channel by channel, as the over rule writes it: every result must round as this does.
PF_PixelFloat OverOneChannelAtATime(const PF_PixelFloat& top, float topOpacity, const PF_PixelFloat& bottom,
                                    float bottomOpacity) {
    // s and d are the opacity-scaled alphas of top and bottom.
    const float s = top.alpha * topOpacity, d = bottom.alpha * bottomOpacity;
    // Both alphas zero gives an all-zero pixel, colour included.
    if (1.0f - (1.0f - d) * (1.0f - s) == 0.0f) return {};
    // With no bottom, the top colour passes unmixed at alpha s.
    if (d == 0.0f) return {s, top.red, top.green, top.blue};
    const float alpha = 1.0f - (1.0f - d) * (1.0f - s);
    // t is the top's share of the result; bottom and top colours are blended by 1 - t and t.
    const float t = alpha != 0.0f ? s / alpha : 1.0f;
    return {alpha, bottom.red * (1.0f - t) + top.red * t, bottom.green * (1.0f - t) + top.green * t,
            bottom.blue * (1.0f - t) + top.blue * t};
}

bool Same(float a, float b) {
    // A bitwise compare, so -0 and 0 differ and rounding must match exactly; any NaN matches any
    // NaN whatever its bits.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Exactly the channel-by-channel rule, bit for bit, over seeded random pixels and over colours of -0, NaN,
// infinities, the smallest numbers and values above 1.
TEST(CompositeNormal, MixesEachChannelExactlyAsAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    std::vector<std::pair<PF_PixelFloat, PF_PixelFloat>> pairs = {
        {{0.5f, -0.0f, nan, inf}, {0.5f, 0.25f, 0.5f, 0.75f}},
        {{0.3f, 0.1f, 0.2f, 0.3f}, {0.7f, -0.0f, -inf, nan}},
        {{1.0f, tiny, 3.5f, -2.0f}, {0.2f, tiny, -tiny, 1e30f}},
        {{tiny, 0.9f, 0.8f, 0.7f}, {tiny, 0.1f, 0.2f, 0.3f}},
    };
    uint32_t state = 77;
    // A linear congruential generator seeded at 77: the top 24 bits of the state over 2^24 give a
    // float in [0, 1), the same on every run.
    const auto next = [&] { return float((state = state * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
    for (int i = 0; i < 2000; ++i)
        pairs.push_back({{next(), next(), next(), next()}, {next(), next(), next(), next()}});
    for (const auto& [top, bottom] : pairs)
        for (const float opacity : {1.0f, 0.37f}) {
            PF_PixelFloat out;
            CompositeNormal(top, opacity, bottom, 1.0f, out);
            const PF_PixelFloat want = OverOneChannelAtATime(top, opacity, bottom, 1.0f);
            const std::string where = std::to_string(top.red) + " over " + std::to_string(bottom.red);
            EXPECT_TRUE(Same(out.alpha, want.alpha)) << where;
            EXPECT_TRUE(Same(out.red, want.red)) << where;
            EXPECT_TRUE(Same(out.green, want.green)) << where;
            EXPECT_TRUE(Same(out.blue, want.blue)) << where;
        }
}

TEST(CompositeNormal, ResultMayBeTheBottomPixel) {
    PF_PixelFloat bottom{0.5f, 0, 0, 1};
    // Passes bottom as the output too, so CompositeNormal must read all of bottom before writing
    // its result.
    CompositeNormal({0.5f, 1, 0, 0}, 1, bottom, 1, bottom);
    EXPECT_NEAR(bottom.alpha, 0.75f, 1e-6f);
    EXPECT_NEAR(bottom.red, 2 / 3.0f, 1e-6f);
}

}  // namespace
