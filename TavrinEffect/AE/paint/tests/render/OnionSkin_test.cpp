// The onion frames made from the settings (times, opacities, orders), the cache's choice of images to
// rebuild after each kind of change, and the tint of a row in the three depths.
#include "OnionSkin.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace tavrin;

// Frame times in the cases below are kNow plus or minus whole multiples of this step.
constexpr int32_t kStep = 100;  // host time units per frame
constexpr int32_t kNow = 1000;

// Every case shares these opacity ends (past 75 to 10, future 60 to 20) and the current opacity
// and tint. The expectations use them as fractions of 100.
OnionSettings Settings(int32_t past, int32_t future, int32_t frameStep, int32_t order) {
    OnionSettings s;
    s.enabled = true;
    s.pastFrames = past, s.futureFrames = future, s.frameStep = frameStep, s.order = order;
    s.pastNear = 75, s.pastFar = 10, s.futureNear = 60, s.futureFar = 20;
    s.pastTintAmount = 100, s.futureTintAmount = 50, s.currentOpacity = 80, s.currentTintAmount = 25;
    return s;
}

struct FrameRow {
    int32_t time;
    int32_t direction;
    float opacity;
};

struct StateCase {
    const char* name;
    OnionSettings settings;
    std::vector<FrameRow> frames;
};

TEST(OnionStateTest, FramesTimesOpacitiesAndOrders) {
    // "three past, step 2" puts frames at 1000 - 600, 1000 - 400 and 1000 - 200 (farthest first).
    // Their opacities run from the far 0.10 to the near 0.75, with the middle frame at (0.75 +
    // 0.10) / 2 = 0.425. A single frame gets the near opacity alone.
    const StateCase cases[] = {
        {"three past, step 2",
         Settings(3, 0, 2, 1),
         {{kNow - 6 * kStep, -1, 0.10f}, {kNow - 4 * kStep, -1, 0.425f}, {kNow - 2 * kStep, -1, 0.75f}}},
        {"one past: the near opacity", Settings(1, 0, 1, 1), {{kNow - kStep, -1, 0.75f}}},
        {"present in front: farthest future first",
         Settings(0, 2, 1, 1),
         {{kNow + 2 * kStep, 1, 0.20f}, {kNow + kStep, 1, 0.60f}}},
        {"chronological: nearest future first",
         Settings(1, 2, 1, 3),
         {{kNow - kStep, -1, 0.75f}, {kNow + kStep, 1, 0.60f}, {kNow + 2 * kStep, 1, 0.20f}}},
        {"chronological with present in front",
         Settings(0, 2, 3, 2),
         {{kNow + 3 * kStep, 1, 0.60f}, {kNow + 6 * kStep, 1, 0.20f}}},
    };
    // Records are checked in the order they are stored. Each case expects checkoutIds to count up
    // from 1000 by position and every record to have tintOn 0.
    for (const StateCase& c : cases) {
        TavrinOnionState state;
        BuildOnionState(c.settings, kNow, kStep, state);
        ASSERT_TRUE(state.active) << c.name;
        ASSERT_EQ(state.totalFrames, int32_t(c.frames.size())) << c.name;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            const TavrinOnionSampleInfo& r = state.records[i];
            EXPECT_EQ(r.checkoutId, 1000 + int32_t(i)) << c.name;
            EXPECT_EQ(r.time, c.frames[i].time) << c.name << " frame " << i;
            EXPECT_EQ(r.direction, c.frames[i].direction) << c.name << " frame " << i;
            EXPECT_NEAR(r.opacity, c.frames[i].opacity, 1e-6) << c.name << " frame " << i;
            EXPECT_EQ(r.tintOn, 0);
        }
        // Current() is expected at kNow with currentOpacity 80 and currentTintAmount 25, read as
        // 0.8 and 0.25.
        EXPECT_EQ(state.Current().time, kNow);
        EXPECT_FLOAT_EQ(state.Current().opacity, 0.8f);
        EXPECT_FLOAT_EQ(state.Current().tintAmount, 0.25f);
    }
}

TEST(OnionStateTest, OffOrWithoutFramesIsInactive) {
    OnionSettings off = Settings(2, 2, 1, 1);
    off.enabled = false;
    const OnionSettings none = Settings(0, 0, 1, 1);
    // Onion skinning switched off, and on with no past or future frames, must both leave the state
    // inactive with no frames.
    for (const OnionSettings& s : {off, none}) {
        TavrinOnionState state;
        BuildOnionState(s, kNow, kStep, state);
        EXPECT_FALSE(state.active);
        EXPECT_EQ(state.totalFrames, 0);
    }
}

TEST(OnionStateTest, FrameCountsBeyondTheRecordsAreLimited) {
    TavrinOnionState state;
    // 40 past plus 40 future frames are asked for, but only 20 records come back.
    BuildOnionState(Settings(40, 40, 1, 1), kNow, kStep, state);
    EXPECT_EQ(state.totalFrames, 20);
}

// ---- The cache ----

struct CacheStep {
    const char* name;
    OnionSettings settings;
    int32_t now;
    OnionCacheCheck check;
    bool keepPast, keepCurrent, keepFuture;
};

// The steps share one cache, so each expectation depends on what the step before it stored. For
// example, "same again" keeps all three images only because "first render" has just recorded base
// at kNow with stateUID 7.
TEST(OnionCacheTest, WhatIsRebuiltAfterWhichChange) {
    const OnionSettings base = Settings(2, 1, 1, 1);
    OnionSettings farther = base;
    farther.pastFar = 30;
    OnionSettings current = farther;
    current.currentOpacity = 50;
    OnionCacheCheck plain;
    plain.stateUID = 7;
    OnionCacheCheck newState = plain;
    newState.stateUID = 8;
    OnionCacheCheck params = newState;
    params.parametersChanged = true;
    OnionCacheCheck geometry = newState;
    geometry.geometryChanged = true;
    OnionCacheCheck pastAborted = newState;
    pastAborted.aborted[kOnionPast] = true;
    OnionCacheCheck glimmetStroke = newState;
    glimmetStroke.stateUID = 9, glimmetStroke.glimmetShown = true;
    // A changed past opacity rebuilds only the past image, and a changed current opacity only the
    // current one. A new stateUID alone rebuilds the current image. A new time, changed parameters
    // or changed geometry rebuild all three. An aborted past pass rebuilds only the past, and a
    // shown glimmet with a new stateUID rebuilds all.
    const CacheStep steps[] = {
        {"first render", base, kNow, plain, false, false, false},
        {"same again", base, kNow, plain, true, true, true},
        {"a new frame-paint state: the current frame only", base, kNow, newState, true, false, true},
        {"parameters changed", base, kNow, params, false, false, false},
        {"past far opacity", farther, kNow, newState, false, true, true},
        {"current opacity", current, kNow, newState, true, false, true},
        {"another time", current, kNow + kStep, newState, false, false, false},
        {"output geometry", current, kNow + kStep, geometry, false, false, false},
        {"an aborted past pass", current, kNow + kStep, pastAborted, false, true, true},
        {"a glimmet stroke moves the paint on every frame", current, kNow + kStep, glimmetStroke, false,
         false, false},
    };
    OnionCacheRecords cache;
    for (const CacheStep& step : steps) {
        TavrinOnionState state;
        BuildOnionState(step.settings, step.now, kStep, state);
        // Each flag starts true, so every false seen afterwards was written by CheckOnionRecords.
        bool keep[3] = {true, true, true};
        CheckOnionRecords(cache, state, step.check, keep);
        EXPECT_EQ(keep[kOnionPast], step.keepPast) << step.name;
        EXPECT_EQ(keep[kOnionCurrent], step.keepCurrent) << step.name;
        EXPECT_EQ(keep[kOnionFuture], step.keepFuture) << step.name;
        // Whatever gets rebuilt, a check always leaves the cache initialised and its current
        // record valid.
        EXPECT_TRUE(cache.initialised);
        EXPECT_TRUE(cache.records[kOnionCurrentRecord].valid);
    }
}

TEST(OnionCacheTest, AnImageThatDoesNotExistIsNeverKept) {
    OnionCacheRecords cache;
    TavrinOnionState state;
    BuildOnionState(Settings(1, 1, 1, 1), kNow, kStep, state);
    // The first call records this state. The second call, with the same state, passes false for
    // every image.
    bool keep[3] = {true, true, true};
    CheckOnionRecords(cache, state, {}, keep);
    bool absent[3] = {false, false, false};
    CheckOnionRecords(cache, state, {}, absent);
    // The records match the cache, yet a flag passed in as false (no image there) must stay false.
    EXPECT_FALSE(absent[0] || absent[1] || absent[2]);
    EXPECT_TRUE(state.records[0].matches && state.records[1].matches && state.Current().matches);
}

// ---- The tint ----

TEST(OnionTintTest, PureRedOnWhiteInEveryDepth) {
    const float red[4] = {1, 0, 0, 1};
    PF_Pixel p8[2] = {{255, 255, 255, 255}, {0, 255, 255, 255}};
    // The depth argument picks the layout: 1 is 8-bit, 2 is 16-bit, 3 is float. White has luma 1,
    // so red at full amount gives 255, 0, 0. The second pixel has alpha 0 and its channels are
    // expected to stay as they were.
    OnionTintLine(p8, 2, 1, red, 1.0f);
    EXPECT_EQ(p8[0].alpha, 255);
    EXPECT_EQ(p8[0].red, 255);
    EXPECT_EQ(p8[0].green, 0);
    EXPECT_EQ(p8[0].blue, 0);
    EXPECT_EQ(p8[1].red, 255) << "a transparent pixel keeps its colour";
    PF_Pixel16 p16{32768, 32768, 32768, 32768};
    // A half-grey pixel at 32768 tints to red 32768 and green 0, keeping its level in the tint
    // colour.
    OnionTintLine(&p16, 1, 2, red, 1.0f);
    EXPECT_EQ(p16.red, 32768);
    EXPECT_EQ(p16.green, 0);
    // Black has luma 0, which gives shade 0 * 0.5 + 0.5 = 0.5, so full red gives red 0.5 while
    // alpha stays 0.5.
    PF_PixelFloat pf{0.5f, 0.0f, 0.0f, 0.0f};  // black: shade 0.5
    OnionTintLine(&pf, 1, 3, red, 1.0f);
    EXPECT_FLOAT_EQ(pf.red, 0.5f);
    EXPECT_FLOAT_EQ(pf.alpha, 0.5f);
}

TEST(OnionTintTest, HalfAmountMixesTheColourWithTheShadedTint) {
    const float blue[4] = {0, 0, 1, 1};
    PF_PixelFloat p{1.0f, 0.2f, 0.4f, 0.6f};
    OnionTintLine(&p, 1, 3, blue, 0.5f);
    // Luma of (0.2, 0.4, 0.6) is 0.363, so shade = 0.363 * 0.5 + 0.5 = 0.6815. At amount 0.5 each
    // channel keeps half its value, and blue, the tint's only channel, adds shade * 0.5.
    const float shade = (0.299f * 0.2f + 0.587f * 0.4f + 0.114f * 0.6f) * 0.5f + 0.5f;
    EXPECT_FLOAT_EQ(p.red, 0.1f);
    EXPECT_FLOAT_EQ(p.green, 0.2f);
    EXPECT_FLOAT_EQ(p.blue, 0.3f + shade * 0.5f);
}

}  // namespace
