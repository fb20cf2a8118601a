// The conversion over the real rasterization handler: a stamped stroke is converted into samples and
// leaves the raster clean, and the final conversion of a closed stroke is never taken for an
// intermediate one while the rasterization thread keeps running.
#include "StrokeHandlerSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "StrokeTestSupport.h"

namespace tavrin {
namespace {

constexpr int32_t kSize = 64;

OX_PointerSampleData Sample(float x, float y, double time, bool down = true) {
    OX_PointerSampleData s{};
    s.x = x;
    s.y = y;
    s.time = time;
    s.pressure = 1.0f;
    s.buttonDown = down;
    s.penValid = s.penFlag = true;
    return s;
}

struct HandlerStroke {
    HandlerStroke() : raster(kSize, kSize), handler(1), source(handler) {
        const GridSetupContext context{kSize, kSize, nullptr};
        EXPECT_EQ(0, FramePaintSetupData(context, geometry, kSize, kSize, 0, 0, 1, 1));
        handler.SetClock([this] { return now.load(); });
        handler.SetBrushParameters(RoundBrush(4, 10));
        handler.SetBuffers(&raster);
        handler.BeginStroke(&stroke);
        request.geometry = &geometry;
        request.stroke = &stroke;
        request.rows = [](int count, const RowPassFunction& item) { return SerialRows(count, item); };
        request.random = [] { return 0; };
    }
    void Paint(float y) {
        for (int k = 0; k < 8; ++k) ASSERT_TRUE(handler.Grabber().Append(Sample(8.0f + 6 * k, y, 0.01 * k)));
        handler.Grabber().Append(Sample(56, y, 0.09, false));
        now = 1.0;  // the pen has gone idle: everything accepted goes over
        handler.Rasterize();
    }
    int Linked() const { return data.strokeGrid.LinkedCount(); }

    std::atomic<double> now{0.0};
    TextureInfo raster;
    TavrinStrokeRenderData stroke;
    StrokeRasterizationHandler handler;
    StrokeHandlerConversionSource source;
    FramePaintGridInfo geometry;
    StrokeConversionData data;
    StrokeConversionRequest request;
};

float RasterAlphaSum(const TextureInfo& raster) {
    float sum = 0;
    for (int32_t y = 0; y < raster.Height(); ++y)
        for (int32_t x = 0; x < raster.Width(); ++x) sum += raster.At(x, y).alpha;
    return sum;
}

TEST(StrokeHandlerSource, ConvertsWhatTheHandlerStampedAndCleansItsRaster) {
    HandlerStroke s;
    s.Paint(20);
    ASSERT_TRUE(s.handler.RasterDirty());
    ASSERT_GT(RasterAlphaSum(s.raster), 0.0f);
    const StrokeConversionResult result = StrokeRasterize(s.data, s.source, s.request);
    EXPECT_EQ(0, result.error);
    EXPECT_GT(s.Linked(), 20) << "a stroke 48 pixels long, 8 wide";
    EXPECT_FALSE(s.handler.RasterDirty());
    EXPECT_TRUE(s.handler.ConversionBounds().Empty());
    EXPECT_FLOAT_EQ(0.0f, RasterAlphaSum(s.raster)) << "converted stamps are cleared from the raster";
    EXPECT_LE(result.rect.y0, 20);
    EXPECT_GE(result.rect.y1, 21);
}

TEST(StrokeHandlerSource, FinalConversionEndsTheStrokeFlags) {
    HandlerStroke s;
    s.Paint(30);
    s.handler.CloseStroke();
    s.request.inPassing = s.handler.StrokeOpen();
    EXPECT_FALSE(s.request.inPassing);
    StrokeRasterize(s.data, s.source, s.request);
    EXPECT_FALSE(s.handler.EraserChanged());
    EXPECT_FALSE(s.handler.WaitingForPenData());
}

// The rasterization thread hands samples over every millisecond; once the UI thread has closed the
// stroke, no hand-over may open it again, or the final conversion would be taken for an intermediate
// one and the stroke lost.
TEST(StrokeHandlerSource, ClosedStrokeStaysClosedWhileTheThreadRuns) {
    HandlerStroke s;
    EXPECT_TRUE(s.handler.StrokeOpen());
    s.handler.LaunchThread();
    for (int k = 0; k < 8; ++k) s.handler.Grabber().Append(Sample(8.0f + 6 * k, 40, 0.01 * k));
    s.handler.CloseStroke();
    for (int k = 0; k < 40; ++k) {
        s.handler.Grabber().Append(Sample(50.0f, 40.0f + (k % 5), 0.1 + 0.01 * k));
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        ASSERT_FALSE(s.handler.StrokeOpen()) << "reopened after " << k << " hand-overs";
    }
    s.handler.StopThread();
    EXPECT_FALSE(s.stroke.open);
}

// Paints one stroke in two hand-overs; the idle call or a redraw may convert between them or not.
void PaintInTwoHandOvers(HandlerStroke& s, bool convertBetween) {
    for (int k = 0; k < 8; ++k) {
        ASSERT_TRUE(s.handler.Grabber().Append(Sample(8.0f + 3 * k, 20.0f + k, 0.01 * k)));
        if (k == 3) {
            s.now = 1.0;
            s.handler.Rasterize();
            if (convertBetween) StrokeRasterize(s.data, s.source, s.request);
        }
    }
    s.handler.Grabber().Append(Sample(40, 28, 0.09, false));
    s.now = 2.0;
    s.handler.Rasterize();
    StrokeRasterize(s.data, s.source, s.request);
}

// Where a conversion falls in the stroke depends on the machine's timing; the samples must not.
TEST(StrokeHandlerSource, ConversionsInPassingLeaveTheSameSamplesAsOne) {
    HandlerStroke split, whole;
    split.request.inPassing = whole.request.inPassing = true;
    PaintInTwoHandOvers(split, true);
    PaintInTwoHandOvers(whole, false);
    ASSERT_GT(whole.Linked(), 100);
    ASSERT_EQ(whole.Linked(), split.Linked());
    int differing = 0;
    for (int64_t place = whole.geometry.basePlace; place < whole.geometry.endPlace; ++place) {
        const TavrinSampleBasicData* a = whole.data.strokeGrid.Cell(place);
        const TavrinSampleBasicData* b = split.data.strokeGrid.Cell(place);
        if (a != nullptr && b != nullptr && std::memcmp(a, b, sizeof(*a)) != 0) ++differing;
    }
    EXPECT_EQ(0, differing) << "samples differ bit for bit";
}

}  // namespace
}  // namespace tavrin
