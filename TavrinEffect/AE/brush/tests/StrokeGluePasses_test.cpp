// Glue samples from the frame paint under the stroke or the whole layer, the video-frame glue, and the
// ring of empty samples around a stroke at any thread count.
#include "StrokeGluePasses.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/OX_Multithread.h"

namespace tavrin {
namespace {

// The layer is 4 x 3. The grid adds a margin column and row beyond it.
constexpr int32_t kW = 4;
constexpr int32_t kH = 3;

// Runs every row pass in order on the calling thread.
PF_Err Serial(int count, const RowPassFunction& item) {
    return SerialRows(count, item);
}

// Sets up a frame-paint grid, plus stroke and merge sample grids sized from it. The cells array
// holds a frame-sample pointer per place, where null means no paint. The work line covers the
// whole layer with the erase operation.
struct GlueFixture {
    GlueFixture() {
        const GridSetupContext context{kW, kH, nullptr};
        EXPECT_EQ(0, FramePaintSetupData(context, frameGrid, kW, kH, 0, 0, 1, 1));
        EXPECT_EQ(0, stroke.Create(frameGrid));
        EXPECT_EQ(0, merge.Create(frameGrid));
        cells.assign(frameGrid.PlaceCount(), nullptr);
        frameGrid.framePaintGrid = cells.data();
        work = StrokeGlueLine{&frameGrid, &stroke, &merge, StrokeGrabRect{0, kW, 0, kH}, kDrawOpErase};
    }
    int64_t Place(int32_t x, int32_t y) const { return GetGridPlaceByCoordinates(x, y, frameGrid); }
    // Adds an opaque green frame sample with coverage 0.5 and the given paint weight.
    void Frame(int16_t x, int16_t y, float paint) {
        TavrinFrameSampleData& f = frames.emplace_back();
        f.green = 1, f.alpha = 1, f.coverage = 0.5f, f.paintWeight = paint, f.x = x, f.y = y;
    }
    // Frame samples are placed once all are made (the vector no longer moves).
    void PlaceFrames() {
        for (const TavrinFrameSampleData& f : frames) {
            cells[Place(f.x, f.y)] = &f;
        }
    }
    const TavrinSampleBasicData* Glue(int32_t x, int32_t y) const { return merge.Cell(Place(x, y)); }

    FramePaintGridInfo frameGrid;
    StrokeSampleGrid stroke, merge;
    std::vector<TavrinFrameSampleData> frames;
    std::vector<const TavrinFrameSampleData*> cells;
    StrokeGlueLine work;
};

// Glue is made only where a stroke sample lies over frame paint. (3, 2) has paint but no stroke,
// and (2, 1) has a stroke but no paint, so exactly one sample results.
TEST(StrokeGluePasses, FramePaintUnderTheStrokeBecomesGlue) {
    GlueFixture f;
    f.frames.reserve(4);
    f.Frame(1, 1, 0.8f);
    f.Frame(3, 2, 0.8f);  // no stroke over it
    f.PlaceFrames();
    f.stroke.Link(f.Place(1, 1)) = TavrinSampleBasicData{1, 0, 0, 1, 1, 1, 0.5f, kDrawOpErase};
    f.stroke.Link(f.Place(2, 1)) = TavrinSampleBasicData{1, 0, 0, 1, 2, 1, 0.5f, kDrawOpErase};  // no paint
    StrokeGlueRequest request;
    ASSERT_EQ(0, RunGluePasses(f.work, request, Serial));
    ASSERT_EQ(1, f.merge.LinkedCount());
    const TavrinSampleBasicData* g = f.Glue(1, 1);
    ASSERT_NE(nullptr, g);
    EXPECT_FLOAT_EQ(1.0f, g->green);
    EXPECT_FLOAT_EQ(0.0f, g->red);
    EXPECT_FLOAT_EQ(1.0f, g->weight);
    // The 0.4 comes from the 0.8 paint weight times a 0.5 factor.
    EXPECT_FLOAT_EQ(0.4f, g->alpha);  // paint coverage x stroke alpha
    EXPECT_EQ(kDrawOpErase, g->operation);
}

TEST(StrokeGluePasses, WholeFrameRequestGluesEveryPaintedSampleOnce) {
    GlueFixture f;
    f.frames.reserve(4);
    f.Frame(0, 0, 0.6f);
    f.Frame(kW - 1, kH - 1, 1.0f);  // the layer's last pixel is glued too
    // A paint weight of 0 counts as unpainted and gets no glue.
    f.Frame(2, 0, 0.0f);            // no paint coverage: not glued
    f.PlaceFrames();
    f.work.rect = StrokeGrabRect{};  // the stroke's rectangle does not matter
    // The request's first byte asks for the whole frame. The run resets it to 0, so the request is
    // consumed once.
    StrokeGlueRequest request{1, 0};
    ASSERT_EQ(0, RunGluePasses(f.work, request, Serial));
    EXPECT_EQ(0, request.wholeFrame);
    EXPECT_EQ(2, f.merge.LinkedCount());
    EXPECT_FLOAT_EQ(0.6f, f.Glue(0, 0)->alpha);
    EXPECT_EQ(kDrawOpDraw, f.Glue(kW - 1, kH - 1)->operation);
}

TEST(StrokeGluePasses, VideoFrameGlueCoversTheLayerAndOnlyWithTheWholeFrameByte) {
    GlueFixture f;
    f.PlaceFrames();
    // With only the video-frame byte set, nothing is glued and the byte is left set.
    StrokeGlueRequest alone{0, 1};
    ASSERT_EQ(0, RunGluePasses(f.work, alone, Serial));
    EXPECT_EQ(1, alone.videoFrame);
    EXPECT_EQ(0, f.merge.LinkedCount());

    StrokeGlueRequest both{1, 1};
    ASSERT_EQ(0, RunGluePasses(f.work, both, Serial));
    EXPECT_EQ(0, both.wholeFrame);
    EXPECT_EQ(0, both.videoFrame);
    // With both bytes set, every layer place (4 × 3 = 12) is linked, but no margin places are.
    EXPECT_EQ(kW * kH, f.merge.LinkedCount());
    const TavrinSampleBasicData* g = f.Glue(kW - 1, kH - 1);
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(kDrawOpVideoFrame, g->operation);
    EXPECT_FLOAT_EQ(1.0f, g->blue);
    EXPECT_FLOAT_EQ(1.0f, g->alpha);
}

// The ring is exactly six cells around (1, 1), excluding (2, 0) and (0, 2). It must come out the
// same with one worker and with four.
TEST(StrokeGluePasses, RingSurroundsTheStrokeAtAnyThreadCount) {
    for (int workers : {1, 4}) {
        GlueFixture f;
        f.merge.Link(f.Place(1, 1)) = TavrinSampleBasicData{1, 0, 0, 1, 1, 1, 1.0f, kDrawOpDraw};
        OX_Multithread pool(true, true, workers);
        ASSERT_EQ(0, RunPostProcess(f.work, ParallelRowsDriver(pool)));
        const int32_t ring[][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 1}, {1, 2}, {2, 2}};
        EXPECT_EQ(7, f.merge.LinkedCount()) << workers;
        for (const auto& p : ring) {
            const TavrinSampleBasicData* s = f.Glue(p[0], p[1]);
            ASSERT_NE(nullptr, s) << p[0] << "," << p[1];
            EXPECT_FLOAT_EQ(0.0f, s->alpha);
            EXPECT_FLOAT_EQ(0.0f, s->weight);
            EXPECT_EQ(kDrawOpErase, s->operation);
            EXPECT_EQ(p[0], s->x);
            EXPECT_EQ(p[1], s->y);
        }
        EXPECT_FLOAT_EQ(1.0f, f.Glue(1, 1)->alpha);
    }
}

TEST(StrokeGluePasses, RingAtTheGridsEdgesStaysInsideTheGrid) {
    GlueFixture f;
    // The last grid column and row are the margin beyond the layer.
    const int32_t lastX = f.frameGrid.width - 1;  // the margin column and row of the grid
    const int32_t lastY = f.frameGrid.height - 1;
    f.merge.Link(f.Place(lastX, lastY)) =
        TavrinSampleBasicData{1, 0, 0, 1, int16_t(lastX), int16_t(lastY), 1.0f, kDrawOpDraw};
    // The rectangle here spans the full grid, margin included, so the ring pass reaches the
    // corner.
    f.work.rect = StrokeGrabRect{0, f.frameGrid.width, 0, f.frameGrid.height};
    ASSERT_EQ(0, RunPostProcess(f.work, Serial));
    // Only the cell above-left of the corner can take a ring sample; nothing lies beyond the grid.
    EXPECT_EQ(2, f.merge.LinkedCount());
    EXPECT_NE(nullptr, f.Glue(lastX - 1, lastY - 1));
}

}  // namespace
}  // namespace tavrin
