// Converting the stroke raster into stroke samples: the print rule, the grid's edges, the skip of an idle
// conversion, colour jitter, the clone pass and the restart before a re-stamp.
#include "StrokeConversion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "StrokeConversionHolder.h"

namespace tavrin {
namespace {

constexpr int32_t kW = 4;
constexpr int32_t kH = 3;
constexpr float kTolerance = 1e-5f;

FramePaintGridInfo Geometry(int32_t w = kW, int32_t h = kH) {
    FramePaintGridInfo grid;
    const GridSetupContext context{w, h, nullptr};
    EXPECT_EQ(0, FramePaintSetupData(context, grid, w, h, 0, 0, 1, 1));
    return grid;
}

// The handler's raster side, as plain fields.
class FakeSource : public StrokeConversionSource {
  public:
    FakeSource() : raster(kW, kH) {}
    std::mutex& Mutex() override { return mutex; }
    TextureInfo* RasterBuffer() override { return &raster; }
    TextureInfo* CloneBuffer() override { return withClone ? &clone : nullptr; }
    StrokeBounds& ConversionBounds() override { return conversionBounds; }
    StrokeBounds& MergeBounds() override { return mergeBounds; }
    bool& RasterDirty() override { return rasterDirty; }
    bool& CloneDirty() override { return cloneDirty; }
    void ClearFirstRasterChanged() override { firstRasterChanged = false; }
    void EndStrokeFlags() override { ++endStrokeCalls; }

    // Stamps one pixel the way the stamping pass leaves it: raster pixel, bounds grown, dirty.
    void Stamp(int32_t x, int32_t y, PF_PixelFloat pixel) {
        raster.At(x, y) = pixel;
        const StrokeBounds r{y, x, y + 1, x + 1};
        conversionBounds.Grow(r);
        mergeBounds.Grow(r);
        stroke.GrowBounds(r);
        rasterDirty = true;
        cloneDirty = withClone;
        firstRasterChanged = true;
    }

    std::mutex mutex;
    TextureInfo raster;
    TextureInfo clone{kW, kH};
    bool withClone = false;
    StrokeBounds conversionBounds, mergeBounds;
    bool rasterDirty = false, cloneDirty = false, firstRasterChanged = false;
    int endStrokeCalls = 0;
    TavrinStrokeRenderData stroke;
};

struct Conversion {
    Conversion() : geometry(Geometry()) {
        request.geometry = &geometry;
        request.stroke = &source.stroke;
        request.inPassing = true;
        request.rows = [](int count, const RowPassFunction& item) { return SerialRows(count, item); };
        request.random = [] { return 500; };
    }
    StrokeConversionResult Run() { return StrokeRasterize(data, source, request); }
    const TavrinSampleBasicData* Sample(int32_t x, int32_t y) const {
        return data.strokeGrid.Cell(GetGridPlaceByCoordinates(x, y, geometry));
    }

    FramePaintGridInfo geometry;
    StrokeConversionData data;
    FakeSource source;
    StrokeConversionRequest request;
};

constexpr PF_PixelFloat kHalfRed{0.5f, 1, 0, 0};
constexpr PF_PixelFloat kHalfBlue{0.5f, 0, 0, 1};

void ExpectSample(const TavrinSampleBasicData* s, float r, float g, float b, float alpha) {
    ASSERT_NE(nullptr, s);
    EXPECT_NEAR(r, s->red, kTolerance);
    EXPECT_NEAR(g, s->green, kTolerance);
    EXPECT_NEAR(b, s->blue, kTolerance);
    EXPECT_NEAR(alpha, s->alpha, kTolerance);
    EXPECT_FLOAT_EQ(1.0f, s->weight);
}

TEST(StrokeConversion, PrintsOnAnEmptyPixelAndTheFinalConversionClearsTheRaster) {
    Conversion c;
    c.request.operation = kDrawOpErase;
    c.source.Stamp(1, 1, kHalfRed);
    c.Run();
    EXPECT_FLOAT_EQ(0.5f, c.source.raster.At(1, 1).alpha) << "an open stroke keeps its raster";
    c.request.inPassing = false;
    const StrokeConversionResult result = c.Run();
    EXPECT_EQ(0, result.error);
    ExpectSample(c.Sample(1, 1), 1, 0, 0, 0.5f);
    EXPECT_EQ(kDrawOpErase, c.Sample(1, 1)->operation);
    EXPECT_EQ(1, c.Sample(1, 1)->x);
    EXPECT_EQ(1, c.Sample(1, 1)->y);
    EXPECT_EQ(1, c.data.strokeGrid.LinkedCount());
    EXPECT_FLOAT_EQ(0.0f, c.source.raster.At(1, 1).alpha);
    EXPECT_FALSE(c.source.rasterDirty);
    EXPECT_FALSE(c.source.firstRasterChanged);
    EXPECT_TRUE(c.source.conversionBounds.Empty());
    EXPECT_EQ(1, result.rect.x0);
    EXPECT_EQ(2, result.rect.x1);
}

TEST(StrokeConversion, PrintsOverTheSamplesOfEarlierConversions) {
    Conversion c;
    c.source.Stamp(2, 0, kHalfRed);
    c.request.inPassing = false;
    c.Run();
    c.source.Stamp(2, 0, kHalfBlue);
    c.Run();
    // C = 1 - (1 - 0.5)(1 - 0.5); colour = (red * 0.5 * 0.5 + blue * 0.5) / C.
    ExpectSample(c.Sample(2, 0), 1.0f / 3.0f, 0, 2.0f / 3.0f, 0.75f);
}

// A stamp's faintest edge (coverage near 1e-7) prints its own colour, not one past it: 1 - (1 - t) rounds
// far from t there.
TEST(StrokeConversion, AFaintPixelPrintsNoColourBeyondTheOnesItMixes) {
    for (const float t : {1.3e-7f, 2.9e-7f, 4.1e-7f}) {
        SCOPED_TRACE(t);
        Conversion c;
        c.request.inPassing = false;
        c.source.Stamp(3, 1, PF_PixelFloat{t, 1, 0.25f, 0});
        c.Run();
        const TavrinSampleBasicData* s = c.Sample(3, 1);
        ASSERT_NE(nullptr, s);
        EXPECT_LE(s->red, 1.0f);
        EXPECT_LE(s->green, 0.25f);
    }
}

TEST(StrokeConversion, ConvertsTheLastRowAndColumn) {
    Conversion c;
    c.source.Stamp(kW - 1, kH - 1, kHalfRed);
    c.source.Stamp(kW - 1, 0, kHalfBlue);
    c.source.Stamp(0, kH - 1, kHalfBlue);
    c.Run();
    ExpectSample(c.Sample(kW - 1, kH - 1), 1, 0, 0, 0.5f);
    ExpectSample(c.Sample(kW - 1, 0), 0, 0, 1, 0.5f);
    ExpectSample(c.Sample(0, kH - 1), 0, 0, 1, 0.5f);
    EXPECT_EQ(3, c.data.strokeGrid.LinkedCount());
}

TEST(StrokeConversion, IdleConversionInPassingTakesNoRenderLock) {
    Conversion c;
    c.source.Stamp(1, 1, kHalfRed);
    c.Run();
    c.data.lock.lock_shared();  // a render in progress
    auto idle = std::async(std::launch::async, [&] { return c.Run().error; });
    const bool finished = idle.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    c.data.lock.unlock_shared();
    EXPECT_TRUE(finished);
    EXPECT_EQ(0, idle.get());
    EXPECT_EQ(0, c.source.endStrokeCalls);
}

TEST(StrokeConversion, OnlyTheFinalConversionEndsTheStrokeFlags) {
    Conversion c;
    c.source.Stamp(1, 1, kHalfRed);
    c.Run();
    EXPECT_EQ(0, c.source.endStrokeCalls);
    c.request.inPassing = false;
    c.Run();  // nothing stamped since, but final
    EXPECT_EQ(1, c.source.endStrokeCalls);
    ExpectSample(c.Sample(1, 1), 1, 0, 0, 0.5f);
}

TEST(StrokeConversion, ZeroJitterLeavesColoursAndDrawsNothing) {
    int draws = 0;
    const StrokeColourJitter none = DrawColourJitter(0, 0, 0, [&] { return ++draws; });
    EXPECT_FALSE(none.active);
    EXPECT_EQ(0, draws);
    const StrokeColourJitter some = DrawColourJitter(0, 0, 100, [&] { return ++draws, 1000; });
    EXPECT_TRUE(some.active);
    EXPECT_EQ(3, draws);
    EXPECT_FLOAT_EQ(0.0f, some.hueOffset);  // (1000 / 1000 - 0.5) * 0
    EXPECT_FLOAT_EQ(1.0f, some.saturationFactor);
    EXPECT_FLOAT_EQ(0.0f, some.lightnessFactor);  // 1 * 100 * -0.01 + 1
}

TEST(StrokeConversion, LightnessJitterShiftsTheWholeConversion) {
    Conversion c;
    c.request.lightnessJitter = 100;
    c.request.random = [] { return 1000; };  // value factor 0: black
    c.source.Stamp(0, 0, kHalfRed);
    c.source.Stamp(3, 2, kHalfBlue);
    c.Run();
    ExpectSample(c.Sample(0, 0), 0, 0, 0, 0.5f);
    ExpectSample(c.Sample(3, 2), 0, 0, 0, 0.5f);
}

// However many conversions in passing the machine's timing gives a stroke, it draws its jitter once, so
// its colour and the process's draws do not depend on that timing; the next stroke draws anew.
TEST(StrokeConversion, AStrokeDrawsItsColourJitterOnceWhateverItsConversions) {
    Conversion c;
    c.request.lightnessJitter = 100;
    int draws = 0;
    c.request.random = [&] { return ++draws == 3 ? 1000 : 0; };  // first stroke: value factor 0
    for (int32_t x = 0; x < 3; ++x) {
        c.source.Stamp(x, 0, kHalfRed);
        c.Run();
    }
    c.request.inPassing = false;
    c.Run();
    EXPECT_EQ(3, draws);
    for (int32_t x = 0; x < 3; ++x) ExpectSample(c.Sample(x, 0), 0, 0, 0, 0.5f);
    c.request.inPassing = true;
    c.source.Stamp(0, 2, kHalfRed);
    c.Run();
    EXPECT_EQ(6, draws);
    ExpectSample(c.Sample(0, 2), 1, 0, 0, 0.5f);  // second stroke: value factor 1
}

TEST(StrokeConversion, ClonePassCopiesTheSourceAndKeepsTheRaster) {
    Conversion c;
    c.source.withClone = true;
    c.request.brushKind = 3;
    TextureInfo cloneSource(2, 2);
    cloneSource.At(1, 1) = PF_PixelFloat{0.8f, 0, 1, 0};
    c.request.cloneSource = &cloneSource;
    c.request.cloneX = 1;  // source pixel (1, 1) lies under layer pixel (2, 2)
    c.request.cloneY = 1;
    c.source.Stamp(2, 2, kHalfRed);
    c.source.Stamp(0, 0, kHalfRed);  // outside the clone source: no clone pixel
    c.Run();
    ExpectSample(c.Sample(2, 2), 0, 1, 0, 0.4f);
    EXPECT_EQ(nullptr, c.Sample(0, 0));
    EXPECT_FLOAT_EQ(0.5f, c.source.raster.At(2, 2).alpha);
    EXPECT_FALSE(c.source.cloneDirty);
    EXPECT_FALSE(c.source.rasterDirty);
    EXPECT_TRUE(c.source.mergeBounds.Empty());
}

// Stamping again from the first sample (processed := -1) re-paints the raster with what was converted
// already; without a restart the re-stamped pixels would be composited over their own samples.
TEST(StrokeConversion, RestartBeforeReStampConvertsEachSampleOnce) {
    Conversion c;
    c.source.Stamp(1, 2, kHalfRed);
    c.Run();
    c.source.Stamp(2, 2, kHalfRed);  // stamped, not yet converted
    RestartStrokeConversion(c.data, c.source);
    EXPECT_EQ(0, c.data.strokeGrid.LinkedCount());
    EXPECT_FLOAT_EQ(0.0f, c.source.raster.At(2, 2).alpha);
    c.source.Stamp(1, 2, kHalfRed);  // the re-stamp from the first sample
    c.source.Stamp(2, 2, kHalfRed);
    c.Run();
    ExpectSample(c.Sample(1, 2), 1, 0, 0, 0.5f);
    ExpectSample(c.Sample(2, 2), 1, 0, 0, 0.5f);
}

// The window's preview takes the rows each conversion printed once; emptied grids ask for every row.
TEST(StrokeConversion, ThePreviewTakesTheChangedRowsOnce) {
    Conversion c;
    EXPECT_FALSE(TakePaintedChange(c.data).changed) << "nothing converted yet";
    c.source.Stamp(1, 1, kHalfRed);
    c.source.Stamp(2, 2, kHalfRed);
    c.Run();
    PaintedChange change = TakePaintedChange(c.data);
    EXPECT_TRUE(change.changed);
    EXPECT_FALSE(change.cleared);
    EXPECT_EQ(1, change.bounds.y0);
    EXPECT_EQ(3, change.bounds.y1) << "the last row is end-exclusive";
    EXPECT_FALSE(TakePaintedChange(c.data).changed) << "taken once";
    RestartStrokeConversion(c.data, c.source);
    change = TakePaintedChange(c.data);
    EXPECT_TRUE(change.cleared);
    EXPECT_TRUE(change.bounds.Empty());
    c.source.Stamp(0, 0, kHalfRed);
    c.Run();
    DisposeStrokeMemory(c.data);
    EXPECT_TRUE(TakePaintedChange(c.data).cleared) << "a disposed stroke memory";
}

TEST(StrokeConversion, RingOnlyAfterTheFinalConversionThatAsksForIt) {
    Conversion c;
    c.request.postProcess = true;
    c.source.Stamp(1, 1, kHalfRed);
    c.source.Stamp(1, 2, kHalfRed);
    c.Run();  // in passing
    EXPECT_EQ(2, c.data.strokeGrid.LinkedCount());
    c.request.inPassing = false;
    c.Run();
    // The stroke's rectangle is column 1, rows 1 and 2: the ring pass walks row 1 (all rows but the last).
    EXPECT_EQ(4, c.data.strokeGrid.LinkedCount());
    ASSERT_NE(nullptr, c.Sample(2, 1));
    ASSERT_NE(nullptr, c.Sample(2, 2));
    EXPECT_FLOAT_EQ(0.0f, c.Sample(2, 2)->alpha);
}

TEST(StrokeConversion, FinalGlueConversionGluesTheFramePaintUnderTheStroke) {
    Conversion c;
    c.request.glueMode = true;
    c.request.inPassing = false;
    TavrinFrameSampleData frame;
    frame.red = 1, frame.alpha = 1, frame.coverage = 1, frame.paintWeight = 1, frame.x = 2, frame.y = 1;
    FramePaintGridInfo frameGrid = c.geometry;
    std::vector<const TavrinFrameSampleData*> cells(frameGrid.PlaceCount(), nullptr);
    cells[GetGridPlaceByCoordinates(2, 1, frameGrid)] = &frame;
    frameGrid.framePaintGrid = cells.data();
    StrokeGlueRequest glue;
    c.request.frameGrid = &frameGrid;
    c.request.glueRequest = &glue;
    c.source.Stamp(2, 1, kHalfBlue);
    c.Run();
    // The stroke went into the glue grid; the glue sample into the stroke grid.
    EXPECT_EQ(1, c.data.glueGrid.LinkedCount());
    ExpectSample(c.Sample(2, 1), 1, 0, 0, 0.5f);
}

TEST(StrokeSampleGrid, SizesAreSixtyFourBit) {
    const FramePaintGridInfo big = Geometry(30000, 30000);
    int64_t gridBytes = 0;
    int64_t bankBytes = 0;
    ASSERT_TRUE(StrokeSampleGrid::SizesFor(big, gridBytes, bankBytes));
    const int64_t places = int64_t(30001) * 30001;  // a margin column and row beyond the layer
    EXPECT_EQ(places, big.PlaceCount());
    EXPECT_EQ(places * 8, gridBytes);
    EXPECT_EQ(places * 28, bankBytes);
    EXPECT_GT(gridBytes, int64_t(1) << 32);
}

TEST(StrokeSampleGrid, NegativeGeometryFailsWithErrorFour) {
    FramePaintGridInfo bad = Geometry();
    bad.endPlace = bad.basePlace - 1;
    StrokeSampleGrid grid;
    EXPECT_EQ(StrokeSampleGrid::kCreateError, grid.Create(bad));
    EXPECT_FALSE(grid.Exists());
}

TEST(StrokeSampleGrid, PlacesOutsideTheValidRangeAreNotConverted) {
    Conversion c;
    c.geometry.basePlace = kW;     // the first row has no places
    c.geometry.endPlace = 2 * kW;  // nor has the last
    c.source.Stamp(1, 0, kHalfRed);
    c.source.Stamp(1, 1, kHalfRed);
    c.source.Stamp(1, 2, kHalfRed);
    c.Run();
    EXPECT_EQ(1, c.data.strokeGrid.LinkedCount());
    ExpectSample(c.Sample(1, 1), 1, 0, 0, 0.5f);
}

}  // namespace
}  // namespace tavrin
