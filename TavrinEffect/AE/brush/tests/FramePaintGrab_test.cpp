// The frame side of a grab on real entities: merged samples in place, new samples behind the old ones,
// headers rewritten, the fill's coverage scaled, nothing painted, glue draw and a failed allocation.
#include "FramePaintGrab.h"

#include <gtest/gtest.h>

#include <vector>

#include "LittleEndian.h"
#include "foundation/OX_Exception.h"

namespace tavrin {
namespace {

constexpr int32_t kW = 4;
constexpr int32_t kH = 3;

PF_Err Serial(int count, const RowPassFunction& item) {
    return SerialRows(count, item);
}

void Allocate(TavrinEntityData* entity, int32_t size) {
    entity->AllocateStorage(size);
}

int32_t HeaderInt(const TavrinEntityData& entity, size_t offset) {
    return LoadInt32LE(std::span<const uint8_t>(entity.Buffer(), size_t(entity.BufferSize())), offset);
}

struct GrabFixture {
    GrabFixture() : frame(nullptr), fill(nullptr) {
        const GridSetupContext context{kW, kH, nullptr};
        EXPECT_EQ(0, FramePaintSetupData(context, grid, kW, kH, 0, 0, 1, 1));
        EXPECT_EQ(0, stroke.Create(grid));
        EXPECT_EQ(0, glue.Create(grid));
        frameCells.assign(grid.PlaceCount(), nullptr);
        fillCells.assign(grid.PlaceCount(), nullptr);
        MakeEntity(frame, 1);
        frame.samples[0] = Painted(1, 0);
        frameCells[Place(1, 0)] = &frame.samples[0];
        MakeEntity(fill, 1);
        fill.samples[0].x = 2, fill.samples[0].y = 1, fill.samples[0].weight = 1.0f;
        fillCells[Place(2, 1)] = &fill.samples[0];
        grab.merge = FramePaintMergeInfo{&grid, frameCells.data(), fillCells.data(), &stroke,
                                         StrokeGrabRect{0, kW, 0, kH}};
        grab.frame = &frame;
        grab.fill = &fill;
        grab.glueGrid = &glue;
        grab.allocate = Allocate;
    }
    template <class Entity>
    void MakeEntity(Entity& entity, int32_t count) {
        entity.headerFlag = 7;
        entity.width = kW;
        entity.height = kH;
        entity.sampleCount = count;
        ReallocateRasterEntity(entity, Allocate);
    }
    static TavrinFrameSampleData Painted(int16_t x, int16_t y) {
        TavrinFrameSampleData s;
        s.blue = 1, s.alpha = 1, s.coverage = 1, s.paintWeight = 1, s.operation = 1, s.x = x, s.y = y;
        return s;
    }
    int64_t Place(int32_t x, int32_t y) const { return GetGridPlaceByCoordinates(x, y, grid); }
    void Stroke(StrokeSampleGrid& g, int16_t x, int16_t y, int32_t op) {
        g.Link(Place(x, y)) = TavrinSampleBasicData{1, 0, 0, 1, x, y, 0.5f, op};
    }

    FramePaintGridInfo grid;
    StrokeSampleGrid stroke, glue;
    TavrinFramePaintData frame;
    TavrinFillPaintData fill;
    std::vector<TavrinFrameSampleData*> frameCells;
    std::vector<TavrinFillSampleData*> fillCells;
    FramePaintGrabInfo grab;
};

TEST(FramePaintGrab, MergesInPlaceAppendsNewSamplesAndRewritesHeaders) {
    GrabFixture f;
    f.Stroke(f.stroke, 3, 2, kDrawOpDraw);  // new, last row of the rectangle
    f.Stroke(f.stroke, 1, 0, kDrawOpDraw);  // over the old sample
    f.Stroke(f.stroke, 2, 1, kDrawOpDraw);  // new, over the fill
    ASSERT_EQ(0, GrabStrokeFrameSide(f.grab, Serial, false));
    ASSERT_EQ(3, f.frame.sampleCount);
    EXPECT_EQ(3, HeaderInt(f.frame, 16));
    EXPECT_EQ(kW, HeaderInt(f.frame, 8));
    EXPECT_EQ(kH, HeaderInt(f.frame, 12));
    EXPECT_EQ(7, f.frame.Buffer()[4]);
    EXPECT_EQ(f.frame.GetEntityDataSize() + 8, f.frame.BufferSize());
    // The old sample first, merged: half red over blue.
    EXPECT_EQ(1, f.frame.samples[0].x);
    EXPECT_FLOAT_EQ(0.5f, f.frame.samples[0].red);
    EXPECT_FLOAT_EQ(0.5f, f.frame.samples[0].blue);
    // Then the new ones in row order.
    EXPECT_EQ(2, f.frame.samples[1].x);
    EXPECT_EQ(1, f.frame.samples[1].y);
    EXPECT_EQ(3, f.frame.samples[2].x);
    EXPECT_EQ(2, f.frame.samples[2].y);
    EXPECT_FLOAT_EQ(0.5f, f.frame.samples[2].paintWeight);
    // The fill lost half its coverage under the stroke and kept its header.
    EXPECT_FLOAT_EQ(0.5f, f.fill.samples[0].weight);
    EXPECT_EQ(1, HeaderInt(f.fill, 16));
}

TEST(FramePaintGrab, NothingPaintedOnlyRewritesTheHeaders) {
    GrabFixture f;
    f.Stroke(f.stroke, 2, 1, kDrawOpDraw);
    f.grab.merge.rect = StrokeGrabRect{0, kW, 0, 0};
    ASSERT_EQ(0, GrabStrokeFrameSide(f.grab, Serial, false));
    EXPECT_EQ(1, f.frame.sampleCount);
    EXPECT_EQ(1, HeaderInt(f.frame, 16));
    EXPECT_FLOAT_EQ(1.0f, f.fill.samples[0].weight);
}

TEST(FramePaintGrab, GlueDrawUnPaintsFromTheGlueGrid) {
    GrabFixture f;
    f.Stroke(f.stroke, 0, 0, kDrawOpDraw);  // ignored in glue draw
    f.Stroke(f.glue, 3, 1, kDrawOpDraw);
    f.grab.glueDraw = true;
    ASSERT_EQ(0, GrabStrokeFrameSide(f.grab, Serial, false));
    ASSERT_EQ(2, f.frame.sampleCount);
    EXPECT_EQ(3, f.frame.samples[1].x);
    EXPECT_FLOAT_EQ(1.0f, f.frame.samples[1].keepWeight);  // Un-Paint on an empty pixel
    EXPECT_FLOAT_EQ(0.0f, f.frame.samples[1].paintWeight);
}

TEST(FramePaintGrab, FailedGlimmetPartSkipsTheMergeButNotTheHeaders) {
    GrabFixture f;
    f.Stroke(f.stroke, 2, 1, kDrawOpDraw);
    ASSERT_EQ(0, GrabStrokeFrameSide(f.grab, Serial, true));
    EXPECT_EQ(1, f.frame.sampleCount);
    EXPECT_EQ(1, HeaderInt(f.frame, 16));
    EXPECT_FLOAT_EQ(1.0f, f.fill.samples[0].weight);
}

// A grab sizes the buffer before it copies the samples in: a count whose payload does not fit the format's
// 32-bit sizes must fail as memory that cannot be had, never yield a buffer shorter than the samples.
TEST(FramePaintGrab, SamplesBeyondTheFormatsSizesThrowInsteadOfGivingAShortBuffer) {
    GrabFixture f;
    f.frame.sampleCount = 110000000;  // an 11000 x 10000 layer painted whole
    EXPECT_THROW(ReallocateRasterEntity(f.frame, Allocate), OX_EXCEPTION);
    EXPECT_EQ(nullptr, f.frame.Buffer());
    f.fill.sampleCount = 100000000;  // a 10000 x 10000 layer filled whole
    EXPECT_THROW(ReallocateRasterEntity(f.fill, Allocate), OX_EXCEPTION);
    EXPECT_EQ(nullptr, f.fill.Buffer());
}

TEST(FramePaintGrab, StorageThatCannotBeHadThrows) {
    GrabFixture f;
    f.Stroke(f.stroke, 2, 1, kDrawOpDraw);
    f.grab.allocate = [](TavrinEntityData* entity, int32_t) { entity->AllocateStorage(0); };
    EXPECT_THROW(GrabStrokeFrameSide(f.grab, Serial, false), OX_EXCEPTION);
}

}  // namespace
}  // namespace tavrin
