// How a stroke conversion asks the host to render and counts itself for the live preview, by paint mode.
#include <gtest/gtest.h>

#include <string>

#include "shell/TavrinRenderData.h"
#include "shell/TavrinStrokeGrab.h"

namespace {

TEST(StrokeConversionCount, ByPaintModeAndStrokeState) {
    struct Case {
        int32_t paintMode;
        bool strokeOpen;
        bool forceRender;
        bool redrawNow;
        int32_t countAfterTwo;  // two conversions in a row from a count of 0
    };
    const Case cases[] = {
        {2, true, true, false, 2},    // Full Render: every conversion renders
        {-1, false, true, false, 2},  // (the mode's other value)
        {1, true, false, true, 0},    // Fast Preview, in passing: only the preview
        {1, false, true, true, 2},    // Fast Preview, final
        {0, false, false, false, 0},  // unknown mode: nothing counted
    };
    for (const Case& c : cases) {
        TavrinRenderData data(nullptr, nullptr, nullptr);
        data.renderedWhilePending = 1;
        tavrin::StrokeRenderRequest r = tavrin::CountStrokeConversion(data, c.paintMode, c.strokeOpen);
        r = tavrin::CountStrokeConversion(data, c.paintMode, c.strokeOpen);
        EXPECT_EQ(r.forceRender, c.forceRender) << "mode " << c.paintMode << " open " << c.strokeOpen;
        EXPECT_EQ(r.redrawNow, c.redrawNow) << "mode " << c.paintMode;
        EXPECT_EQ(data.pendingStrokeSteps, c.countAfterTwo) << "mode " << c.paintMode;
        EXPECT_EQ(data.renderedWhilePending, 0) << "a render must catch up after the conversion";
    }
}

// The preview lets a closed stroke go only once a render has run after its final conversion.
TEST(StrokeConversionCount, TheRenderCatchesUpOnce) {
    TavrinRenderData data(nullptr, nullptr, nullptr);
    tavrin::CountStrokeConversion(data, 1, false);  // Fast Preview's final conversion
    int32_t count = -1;
    EXPECT_FALSE(tavrin::TakeRenderCaughtUp(data, count)) << "no render yet";
    EXPECT_EQ(count, 1);
    data.renderedWhilePending = 1;  // as the renderer marks it
    EXPECT_TRUE(tavrin::TakeRenderCaughtUp(data, count));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(tavrin::TakeRenderCaughtUp(data, count)) << "taken once";
    EXPECT_EQ(count, 0) << "the count goes with it";
}

TEST(StrokeGrabFlags, GrabsOnlyOnTheFinalConversionOfAPaintingBrush) {
    struct Case {
        int32_t drawMode, drawOperation;
        float opacity;
        bool final;
        bool frameGrab, glueDraw, glimmetGrab;
    };
    const Case cases[] = {
        {1, 1, 1.0f, true, true, false, false},
        {1, 2, 1.0f, true, true, false, false},
        {1, 5, 1.0f, true, true, false, false},
        {1, 1, 1.0f, false, false, false, false},  // in passing
        {1, 1, 0.0f, true, false, false, false},   // opacity 0
        {2, 1, 1.0f, true, false, true, true},
        {2, 1, 1.0f, false, false, true, false},  // glue draw
        {2, 1, 0.0f, true, false, true, true},    // glue draw grabs at full strength
        {2, 4, 1.0f, true, false, false, true},
        {2, 5, 1.0f, true, false, false, false},  // glue erase, expand
        {3, 1, 1.0f, true, false, false, true},
        {3, 6, 1.0f, true, false, false, true},  // glimmet
        {3, 1, 0.0f, true, false, false, false},
    };
    for (const Case& c : cases) {
        tavrin::StrokeGrabValues values;
        values.drawMode = c.drawMode;
        values.drawOperation = c.drawOperation;
        values.opacity = c.opacity;
        const tavrin::StrokeGrabFlags flags = tavrin::StrokeGrabFlagsFor(values, c.final);
        const std::string name = std::to_string(c.drawMode) + "/" + std::to_string(c.drawOperation) +
                                 " final " + std::to_string(c.final) + " opacity " +
                                 std::to_string(c.opacity);
        EXPECT_EQ(flags.frameGrab, c.frameGrab) << name;
        EXPECT_EQ(flags.glueDraw, c.glueDraw) << name;
        EXPECT_EQ(flags.glimmetGrab, c.glimmetGrab) << name;
    }
}

}  // namespace
