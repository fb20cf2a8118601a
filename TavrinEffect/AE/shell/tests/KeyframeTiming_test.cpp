// Keyframe times compared across time scales, and the interpolation classes the paint finders rely on.
#include "KeyframeTiming.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using tavrin::ClassifyInterpolation;
using tavrin::CompareTimes;
using tavrin::KeyframeTiming;

// Short names keep each keyframe row on one line; a row reads time, incoming interpolation,
// outgoing interpolation.
constexpr auto L = AEGP_KeyInterp_LINEAR;
constexpr auto H = AEGP_KeyInterp_HOLD;
constexpr auto B = AEGP_KeyInterp_BEZIER;
constexpr auto N = AEGP_KeyInterp_NONE;

// CompareTimes gives -1, 0 or 1 as a is before, at or after b, comparing value over scale exactly.
// For example, 1001/30000 against 1/30 compares 1001×30 = 30030 with 1×30000 = 30000, so a is
// later.
TEST(CompareTimes, ExactAcrossTimeScales) {
    struct Case {
        const char* what;
        A_Time a, b;
        int order;
    };
    const Case cases[] = {
        {"same instant, scales 24 and 1", {48, 24}, {2, 1}, 0},
        {"same instant, scales 30000 and 25", {3003 * 10, 30000}, {25, 25}, 1},
        {"one tick earlier at 30000", {29999, 30000}, {1, 1}, -1},
        {"NTSC frame against 1/30 s", {1001, 30000}, {1, 30}, 1},
        // As doubles these land on the same value; the 64-bit products tell them apart.
        {"largest value, off by one tick", {INT32_MAX, 4294967295u}, {INT32_MAX - 1, 4294967294u}, 1},
        {"negative times", {-48, 24}, {-2, 1}, 0},
        {"negative and positive", {-1, 1000}, {0, 1}, -1},
    };
    // Each case is also checked with its times swapped, so the sign must flip exactly.
    for (const Case& c : cases) {
        EXPECT_EQ(CompareTimes(c.a, c.b), c.order) << c.what;
        EXPECT_EQ(CompareTimes(c.b, c.a), -c.order) << c.what << " (swapped)";
    }
}

// The expected result is 2 when a keyframe lies exactly at the time, and 1 when the span holding
// the time moves by hold, Bezier or no interpolation. It is 0 for linear spans or no keyframes.
TEST(ClassifyInterpolation, TableOfKeyframesAndQueries) {
    struct Case {
        const char* what;
        std::vector<KeyframeTiming> keys;
        A_Time time;
        int result;
    };
    const Case cases[] = {
        {"no keyframes", {}, {5, 1}, 0},
        {"keyframe exactly at the time, whatever its motion", {{{24, 24}, H, B}}, {1, 1}, 2},
        {"keyframe at the time in another scale (frame 48 of 24 fps at 2 s)",
         {{{48, 24}, L, L}},
         {60, 30},
         2},
        {"between two linear keyframes", {{{0, 1}, L, L}, {{10, 1}, L, L}}, {5, 1}, 0},
        {"out of a hold keyframe", {{{0, 1}, L, H}, {{10, 1}, L, L}}, {5, 1}, 1},
        {"into a Bezier keyframe", {{{0, 1}, L, L}, {{10, 1}, B, L}}, {5, 1}, 1},
        {"out of a keyframe without interpolation", {{{0, 1}, L, N}, {{10, 1}, L, L}}, {5, 1}, 1},
        {"after the last keyframe, linear out", {{{0, 1}, H, H}, {{10, 1}, H, L}}, {11, 1}, 0},
        {"after the last keyframe, hold out", {{{0, 1}, L, L}, {{10, 1}, L, H}}, {11, 1}, 1},
        {"a later linear keyframe clears the mark",
         {{{0, 1}, L, H}, {{2, 1}, L, L}, {{9, 1}, L, L}},
         {5, 1},
         0},
        {"before the first keyframe, its incoming motion counts", {{{10, 1}, H, L}}, {5, 1}, 1},
        {"one tick before a keyframe in another scale", {{{2, 1}, L, L}, {{4, 1}, L, L}}, {119, 60}, 0},
        {"one tick after, hold out", {{{2, 1}, L, H}}, {121, 60}, 1},
    };
    // For example, 119/60 s falls just before the first key at 2 s, whose incoming motion is
    // linear, so 0. 121/60 s falls just after a key with hold out, so 1. Only the keys bounding
    // the time count, as the three-key case shows.
    for (const Case& c : cases) EXPECT_EQ(ClassifyInterpolation(c.keys, c.time), c.result) << c.what;
}

}  // namespace
