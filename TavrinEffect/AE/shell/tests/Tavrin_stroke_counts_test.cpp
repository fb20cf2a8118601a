// How a stroke conversion asks the host to render and counts itself for the live preview, by paint mode.
#include <gtest/gtest.h>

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

TEST(StrokeGrabFlags, FrameGrabOnlyOnTheFinalConversionOfAPaintingBrush) {
    struct Case {
        int32_t drawMode, drawOperation;
        float opacity;
        bool final;
        bool frameGrab;
    };
    const Case cases[] = {
        {1, 1, 1.0f, true, true},  {1, 2, 1.0f, true, true},
        {1, 5, 1.0f, true, true},  {1, 1, 1.0f, false, false},  // in passing
        {1, 1, 0.0f, true, false},                              // opacity 0 grabs nothing
        {2, 1, 1.0f, true, false}, {3, 1, 1.0f, true, false},   // glue and glimmet: switched off
    };
    for (const Case& c : cases) {
        tavrin::StrokeGrabValues values;
        values.drawMode = c.drawMode;
        values.drawOperation = c.drawOperation;
        values.opacity = c.opacity;
        const tavrin::StrokeGrabFlags flags = tavrin::StrokeGrabFlagsFor(values, c.final);
        EXPECT_EQ(flags.frameGrab, c.frameGrab)
            << c.drawMode << "/" << c.drawOperation << " final " << c.final;
        EXPECT_FALSE(flags.glueDraw || flags.glimmetGrab);
    }
}

}  // namespace
