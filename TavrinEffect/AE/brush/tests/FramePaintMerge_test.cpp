// The merge rules of each draw operation on an empty pixel, on painted pixels and on filled pixels, worked
// out by hand from the rules: a stroke sample of red, weight 1 and alpha 0.5 (m = 0.5) at opacity 1.
#include "FramePaintMerge.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "foundation/OX_Multithread.h"

namespace tavrin {
namespace {

// The 4 x 3 grid every case merges on.
constexpr int32_t kW = 4;
constexpr int32_t kH = 3;
constexpr float kTolerance = 1e-5f;

// A serial row driver, so results here do not depend on threads.
PF_Err Serial(int count, const RowPassFunction& item) {
    return SerialRows(count, item);
}

// Sets up the grid for a 4 x 3 layer; the setup must return 0.
FramePaintGridInfo Geometry() {
    FramePaintGridInfo grid;
    const GridSetupContext context{kW, kH, nullptr};
    EXPECT_EQ(0, FramePaintSetupData(context, grid, kW, kH, 0, 0, 1, 1));
    return grid;
}

// Colour, weight (offset 12), alpha (offset 20), operation and the three coverages.
struct Frame {
    float r, g, b, weight, alpha;
    int32_t op;
    float unpaint, paint, restore;
};

// Frame.weight goes into the sample's alpha and Frame.alpha into its coverage; ExpectFrame reads
// them back the same way, so the tables are written in Frame order.
TavrinFrameSampleData ToSample(const Frame& f, int16_t x, int16_t y) {
    TavrinFrameSampleData s;
    s.red = f.r, s.green = f.g, s.blue = f.b, s.alpha = f.weight, s.coverage = f.alpha;
    s.operation = f.op, s.keepWeight = f.unpaint, s.paintWeight = f.paint, s.restoreWeight = f.restore;
    s.x = x, s.y = y;
    return s;
}

void ExpectFrame(const Frame& want, const TavrinFrameSampleData& got, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(want.r, got.red, kTolerance);
    EXPECT_NEAR(want.g, got.green, kTolerance);
    EXPECT_NEAR(want.b, got.blue, kTolerance);
    EXPECT_NEAR(want.weight, got.alpha, kTolerance);
    EXPECT_NEAR(want.alpha, got.coverage, kTolerance);
    EXPECT_EQ(want.op, got.operation);
    EXPECT_NEAR(want.unpaint, got.keepWeight, kTolerance);
    EXPECT_NEAR(want.paint, got.paintWeight, kTolerance);
    EXPECT_NEAR(want.restore, got.restoreWeight, kTolerance);
}

// Fully painted blue: weight and alpha 1, with all of the coverage on paint.
constexpr Frame kBlueFull{0, 0, 1, 1, 1, 1, 0, 1, 0};
// Green at alpha 0.8 with coverage split 0.4 un-paint and 0.6 paint, to test mixing with what is
// already there.
constexpr Frame kGreenPartial{0, 1, 0, 1, 0.8f, 1, 0.4f, 0.6f, 0};

struct MergeCase {
    const char* name;
    int32_t op;
    std::optional<Frame> before;  ///< none: an empty pixel
    std::optional<float> fill;    ///< fill coverage under the pixel
    std::optional<Frame> after;   ///< the merged sample, or the new one; none: no sample
    float fillAfter;
};

// Draw on partial paint traced: paint 0.6 * 0.5 + 0.5 = 0.8, un-paint 0.4 * 0.5 = 0.2, alpha 0.8 +
// 0.5 * 0.2 = 0.9, colours red 0.5 / 0.9 and green 0.4 / 0.9. A fill under ops 1 to 4 keeps 0.8 *
// (1 - 0.5) = 0.4; expand on empty adds no sample, and contract and stitch leave sample and fill
// as they were.
const MergeCase kCases[] = {
    {"draw on empty", 1, {}, {}, Frame{1, 0, 0, 1, 0.5f, 1, 0.5f, 0.5f, 0}, 0},
    {"erase on empty", 2, {}, {}, Frame{0, 0, 0, 0, 0, 0, 0.5f, 0, 0}, 0},
    {"restore on empty", 3, {}, {}, Frame{0, 0, 0, 0, 0, 0, 0.5f, 0, 0.5f}, 0},
    {"un-paint on empty", 4, {}, {}, Frame{0, 0, 0, 0, 0, 0, 1, 0, 0}, 0},
    {"expand on empty", 5, {}, {}, {}, 0},
    {"draw on fill", 1, {}, 0.8f, Frame{1, 0, 0, 1, 0.5f, 1, 0.5f, 0.5f, 0}, 0.4f},
    {"erase on fill", 2, {}, 0.8f, Frame{0, 0, 0, 0, 0, 0, 0.5f, 0, 0}, 0.4f},
    {"restore on fill", 3, {}, 0.8f, Frame{0, 0, 0, 0, 0, 0, 0.5f, 0, 0.5f}, 0.4f},
    {"un-paint on fill", 4, {}, 0.8f, Frame{0, 0, 0, 0, 0, 0, 1, 0, 0}, 0.4f},
    {"draw on paint", 1, kBlueFull, {}, Frame{0.5f, 0, 0.5f, 1, 1, 1, 0, 1, 0}, 0},
    {"erase on paint", 2, kBlueFull, {}, Frame{0, 0, 1, 1, 0.5f, 1, 0, 0.5f, 0}, 0},
    {"restore on paint", 3, kBlueFull, {}, Frame{0, 0, 1, 1, 1, 1, 0, 0.5f, 0.5f}, 0},
    {"un-paint on paint", 4, kBlueFull, {}, Frame{0, 0, 1, 1, 0.5f, 1, 0.5f, 0.5f, 0}, 0},
    {"contract on paint", 6, kBlueFull, {}, kBlueFull, 0},
    {"draw on partial paint and fill", 1, kGreenPartial, 0.8f,
     Frame{0.5f / 0.9f, 0.4f / 0.9f, 0, 1, 0.9f, 1, 0.2f, 0.8f, 0}, 0.4f},
    {"erase on partial paint and fill", 2, kGreenPartial, 0.8f, Frame{0, 1, 0, 1, 0.4f, 1, 0.2f, 0.3f, 0},
     0.4f},
    {"restore on partial paint and fill", 3, kGreenPartial, 0.8f,
     Frame{0, 1, 0, 1, 0.8f, 1, 0.2f, 0.3f, 0.5f}, 0.4f},
    {"un-paint on partial paint and fill", 4, kGreenPartial, 0.8f, Frame{0, 1, 0, 1, 0.4f, 1, 0.7f, 0.3f, 0},
     0.4f},
    {"stitch on partial paint and fill", 7, kGreenPartial, 0.8f, kGreenPartial, 0.8f},
};

// One pixel at (2, 1) of a 4 x 3 grid, merged through the row kernel.
struct OnePixelMerge {
    // grid is declared first, so it is built before frameCells and fillCells, whose initialisers
    // size themselves from it.
    explicit OnePixelMerge(const MergeCase& c) : grid(Geometry()) {
        EXPECT_EQ(0, stroke.Create(grid));
        const int64_t place = GetGridPlaceByCoordinates(kX, kY, grid);
        TavrinSampleBasicData& s = stroke.Link(place);
        // A red stroke sample of weight 1 and alpha 0.5 at the pixel, carrying the case's
        // operation.
        s = TavrinSampleBasicData{1, 0, 0, 1, kX, kY, 0.5f, c.op};
        // No frame cell means an empty pixel, where a merge appends a new sample instead.
        if (c.before) {
            frame = ToSample(*c.before, kX, kY);
            frameCells[place] = &frame;
        }
        if (c.fill) {
            fill.weight = *c.fill;
            fillCells[place] = &fill;
        }
        merge.geometry = &grid;
        merge.frameCells = frameCells.data();
        merge.fillCells = fillCells.data();
        merge.stroke = &stroke;
        merge.rect = StrokeGrabRect{0, kW, 0, kH};
    }

    static constexpr int16_t kX = 2;
    static constexpr int16_t kY = 1;
    FramePaintGridInfo grid;
    StrokeSampleGrid stroke;
    TavrinFrameSampleData frame;
    TavrinFillSampleData fill;
    // One null pointer per grid place; only the merged pixel gets a cell.
    std::vector<TavrinFrameSampleData*> frameCells = std::vector<TavrinFrameSampleData*>(grid.PlaceCount());
    std::vector<TavrinFillSampleData*> fillCells = std::vector<TavrinFillSampleData*>(grid.PlaceCount());
    FramePaintMergeInfo merge;
};

TEST(FramePaintMerge, EachOperationOnEmptyPaintedAndFilledPixels) {
    for (const MergeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        OnePixelMerge one(c);
        std::vector<TavrinFrameSampleData> added;
        ASSERT_EQ(0, MergeStrokeIntoFramePaint(one.merge, Serial, added));
        // A pixel that already had a sample is merged in place and nothing is appended.
        if (c.before) {
            EXPECT_TRUE(added.empty());
            ExpectFrame(*c.after, one.frame, c.name);
        } else if (c.after) {
            ASSERT_EQ(1u, added.size());
            ExpectFrame(*c.after, added[0], c.name);
            EXPECT_EQ(OnePixelMerge::kX, added[0].x);
            EXPECT_EQ(OnePixelMerge::kY, added[0].y);
        } else {
            EXPECT_TRUE(added.empty());
        }
        if (c.fill) {
            EXPECT_NEAR(c.fillAfter, one.fill.weight, kTolerance);
        }
    }
}

TEST(FramePaintMerge, CoveragesNeverSumAboveOne) {
    for (const MergeCase& c : kCases) {
        OnePixelMerge one(c);
        std::vector<TavrinFrameSampleData> added;
        ASSERT_EQ(0, MergeStrokeIntoFramePaint(one.merge, Serial, added));
        // Checks the merged sample, the new one, or, where neither exists, the default frame
        // member.
        const TavrinFrameSampleData& s = c.before ? one.frame : (added.empty() ? one.frame : added[0]);
        EXPECT_LE(s.keepWeight + s.paintWeight + s.restoreWeight, 1.0f + kTolerance) << c.name;
    }
}

TEST(FramePaintMerge, OpacityScalesTheStrokeAlphaAndIsWrittenBack) {
    OnePixelMerge one(kCases[0]);
    // Opacity 0.5 halves the stroke alpha to 0.25 before the draw rule, and the merge stores that
    // 0.25 back into the stroke cell.
    one.merge.opacity = 0.5f;
    std::vector<TavrinFrameSampleData> added;
    ASSERT_EQ(0, MergeStrokeIntoFramePaint(one.merge, Serial, added));
    ASSERT_EQ(1u, added.size());
    EXPECT_FLOAT_EQ(0.25f, added[0].coverage);
    EXPECT_FLOAT_EQ(0.25f, added[0].paintWeight);
    EXPECT_FLOAT_EQ(0.75f, added[0].keepWeight);
    EXPECT_FLOAT_EQ(0.25f, one.stroke.Cell(GetGridPlaceByCoordinates(2, 1, one.grid))->alpha);
}

TEST(FramePaintMerge, OverrideReplacesTheSampleOperation) {
    OnePixelMerge one(kCases[0]);  // a Draw sample
    // UnPaint replaces the Draw operation, so the result matches un-paint on an empty pixel.
    one.merge.operationOverride = kDrawOpUnPaint;
    std::vector<TavrinFrameSampleData> added;
    ASSERT_EQ(0, MergeStrokeIntoFramePaint(one.merge, Serial, added));
    ASSERT_EQ(1u, added.size());
    EXPECT_FLOAT_EQ(1.0f, added[0].keepWeight);
    EXPECT_FLOAT_EQ(0.0f, added[0].paintWeight);
}

TEST(FramePaintMerge, NewSamplesFollowTheOldInRowOrderAtAnyThreadCount) {
    FramePaintGridInfo grid = Geometry();
    StrokeSampleGrid stroke;
    ASSERT_EQ(0, stroke.Create(grid));
    // Painted bottom row first, then the top row: the new samples still come out top row first.
    for (int16_t y : {2, 0}) {
        for (int16_t x : {3, 0}) {
            stroke.Link(GetGridPlaceByCoordinates(x, y, grid)) = {0, 1, 0, 1, x, y, 1, kDrawOpDraw};
        }
    }
    std::vector<TavrinFrameSampleData*> cells(grid.PlaceCount());
    // No fill table at all: the merge runs with a null fill pointer.
    FramePaintMergeInfo merge{&grid, cells.data(), nullptr, &stroke, StrokeGrabRect{0, kW, 0, kH}};
    // One existing sample, marked x = 77, must stay first with the new ones after it.
    std::vector<TavrinFrameSampleData> samples(1);
    samples[0].x = 77;
    // A four-thread pool, so rows may finish in any order.
    OX_Multithread pool(true, true, 4);
    ASSERT_EQ(0, MergeStrokeIntoFramePaint(merge, ParallelRowsDriver(pool), samples));
    ASSERT_EQ(5u, samples.size());
    EXPECT_EQ(77, samples[0].x);
    const int16_t want[4][2] = {{0, 0}, {3, 0}, {0, 2}, {3, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(want[i][0], samples[i + 1].x);
        EXPECT_EQ(want[i][1], samples[i + 1].y);
    }
}

TEST(FramePaintMerge, RowsOutsideTheGridMergeNothing) {
    OnePixelMerge one(kCases[0]);
    // Rows 3 and 4 lie past the grid's last row, 2.
    one.merge.rect = StrokeGrabRect{0, kW, kH, kH + 2};
    std::vector<TavrinFrameSampleData> added;
    ASSERT_EQ(0, MergeStrokeIntoFramePaint(one.merge, Serial, added));
    EXPECT_TRUE(added.empty());
}

}  // namespace
}  // namespace tavrin
