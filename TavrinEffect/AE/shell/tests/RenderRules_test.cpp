/*
 * Table-driven checks of the render rules: which paint kinds each render choice turns on, when
 * paint is composited over the input, when a stored preview may be reused, and how result
 * rectangles are clipped to the composition and joined.
 */
#include "RenderRules.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(RenderRules, RenderPaintChoicesSelectTheirKinds) {
    struct Row {
        int32_t choice;
        bool framePaint, fill, unmatted;
    };
    // Choices 1 to 5 each select a set of kinds, from frame paint alone up to fill unmatted, while
    // 0 and 6 lie outside that range and select nothing.
    const Row rows[] = {{1, false, false, false}, {2, true, false, false}, {3, true, true, false},
                        {4, false, true, false},  {5, false, true, true},  {0, false, false, false},
                        {6, false, false, false}};
    for (const Row& r : rows) {
        const PaintKinds k = PaintKindsOf(r.choice);
        EXPECT_EQ(k.framePaint, r.framePaint) << r.choice;
        EXPECT_EQ(k.fill, r.fill) << r.choice;
        EXPECT_EQ(k.fillUnmatted, r.unmatted) << r.choice;
        // Any() follows frame paint or fill only, so the unmatted flag never counts on its own; in
        // these rows it is only ever set together with fill.
        EXPECT_EQ(k.Any(), r.framePaint || r.fill) << r.choice;
    }
}

TEST(RenderRules, PaintCompositesOverTheInputUnlessOnTransparentOutsideAnAdjustmentLayer) {
    // Read with the test's name, the first argument is "on transparent" and the second is
    // "adjustment layer": only the pair (true, false) skips compositing over the input.
    EXPECT_TRUE(CompositeOverInput(false, false));
    EXPECT_FALSE(CompositeOverInput(true, false));
    EXPECT_TRUE(CompositeOverInput(true, true));
}

TEST(RenderRules, PreviewReuse) {
    const PreviewGeometry here{1, 0.5f, 10, 6, 0, 0};
    PreviewGeometry moved = here;
    // Moved differs from here only by a 0.04 s time shift, and deeper differs only in depth.
    moved.seconds = 0.54f;
    PreviewGeometry deeper = here;
    deeper.depth = 3;
    struct Row {
        const char* name;
        PreviewFacts facts;
        PreviewDecision expected;
    };
    // A fresh preview is reused even across the time shift, while a stale one is reused only with
    // the same parameters and the same geometry, and a depth change blocks reuse in either case.
    const Row rows[] = {
        {"no stroke here turns the preview stale",
         {false, true, false, true, here, here},
         {false, false, true}},
        {"no image yet: a full render", {true, false, true, true, here, here}, {false, false, true}},
        {"a fresh preview is reused", {true, true, false, false, here, moved}, {true, true, false}},
        {"but never at another depth", {true, true, false, true, deeper, here}, {false, false, false}},
        {"stale, same state and geometry", {true, true, true, true, here, here}, {true, true, false}},
        {"stale, other parameters", {true, true, true, false, here, here}, {false, false, false}},
        {"stale, another time", {true, true, true, true, here, moved}, {false, false, false}},
    };
    for (const Row& r : rows) {
        const PreviewDecision d = DecidePreviewReuse(r.facts);
        EXPECT_EQ(d.reuse, r.expected.reuse) << r.name;
        EXPECT_EQ(d.strokeHere, r.expected.strokeHere) << r.name;
        EXPECT_EQ(d.stale, r.expected.stale) << r.name;
    }
}

TEST(RenderRules, ResultRectangles) {
    // The rectangle is {left, top, right, bottom}: -5 and -2 are raised to 0, 2000 is cut to the
    // width 1920, and 700 already fits inside the height 1080.
    const PF_Rect cut = CutToComp({-5, -2, 2000, 700}, 1920, 1080);
    EXPECT_EQ(cut.left, 0);
    EXPECT_EQ(cut.top, 0);
    EXPECT_EQ(cut.right, 1920);
    EXPECT_EQ(cut.bottom, 700);
    // The union of {0, 0, 10, 6} and {4, -3, 12, 2} takes the outer edge on each side, giving {0,
    // -3, 12, 6}.
    const PF_Rect u = UnionRect({0, 0, 10, 6}, {4, -3, 12, 2});
    EXPECT_EQ(u.top, -3);
    EXPECT_EQ(u.right, 12);
    EXPECT_EQ(u.bottom, 6);
    // An all-zero rectangle counts as empty in either argument position and leaves the other
    // rectangle unchanged.
    const PF_Rect kept = UnionRect({1, 2, 3, 4}, {0, 0, 0, 0});
    EXPECT_EQ(kept.left, 1);
    EXPECT_EQ(UnionRect({0, 0, 0, 0}, {5, 5, 6, 6}).left, 5);
}

}  // namespace
}  // namespace tavrin
