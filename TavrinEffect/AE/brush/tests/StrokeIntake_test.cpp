/*
 * Drives the stroke rasterization handler by hand to check how pointer samples enter a stroke. It
 * covers duplicate dropping and averaging, the hold-back of the last two samples under smoothing,
 * draining at stroke end, eraser flips, waiting for pen data, mapping into the layer, the worker
 * thread, the sample buffer's limits and recovery from a failed cycle. Most tests build an Intake,
 * which wires a handler to a raster, a clock the test moves, a wake-up counter and a stamp list,
 * and then opens a stroke. Feed appends one sample, sets the clock to that sample's time and runs
 * one cycle, so each test decides when a cycle runs and what time it sees.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <thread>

#include "StrokeTestSupport.h"

namespace {

// Builds a mouse-like sample. Value-initialization leaves pressure and the pen flags at zero, so
// the handler sees no pen data; the button is down unless told otherwise.
OX_PointerSampleData At(float x, float y, double time, bool down = true) {
    OX_PointerSampleData s{};
    s.x = x;
    s.y = y;
    s.time = time;
    s.buttonDown = down;
    return s;
}

// The same sample with pen data marked valid and a pressure set. This is what ends the handler's
// wait for pen data and feeds pressure control.
OX_PointerSampleData PenAt(float x, float y, double time, float pressure) {
    OX_PointerSampleData s = At(x, y, time);
    s.penValid = s.penFlag = true;
    s.pressure = pressure;
    return s;
}

// A handler with a hand-driven clock and an open stroke.
struct Intake {
    TextureInfo raster{200, 200};
    StrokeRasterizationHandler handler{1};
    TavrinStrokeRenderData renderData;
    // Held through a shared pointer that the clock lambda copies, so the lambda reads the same
    // double the tests advance with *now.
    std::shared_ptr<double> now = std::make_shared<double>(0.0);
    std::vector<StampPlacement> stamps;
    // Counts host wake-up calls; the smoothing test checks that there is exactly one per stroke.
    int wakeUps = 0;

    // Brush, raster, clock and both callbacks are all set before BeginStroke opens the stroke on
    // renderData.
    explicit Intake(const StrokeRasterizeBrushParams& params) {
        handler.SetBrushParameters(params);
        handler.SetBuffers(&raster);
        handler.SetClock([n = now] { return *n; });
        handler.SetHostWakeUp([this] { ++wakeUps; });
        handler.SetStampObserver([this](const StampPlacement& s) { stamps.push_back(s); });
        handler.BeginStroke(&renderData);
    }
    // An ASSERT inside this void helper returns only from Feed, not from the test. Setting the
    // clock to the sample's own time keeps samples fed 8 ms apart from ever looking idle.
    void Feed(const OX_PointerSampleData& s) {
        ASSERT_TRUE(handler.Grabber().Append(s));
        *now = double(s.time);
        handler.Rasterize();
    }
};

// A round brush of radius 4 at spacing 25 with path smoothing on; averaging defaults to 0.
StrokeRasterizeBrushParams Smoothed(float averaging = 0) {
    StrokeRasterizeBrushParams p = RoundBrush(4, 25);
    p.pathSmoothing = kPathSmoothingFactor;
    p.pathAveraging = averaging;
    return p;
}

// The repeat has b's position but a later time and is dropped. The release at that same position
// still counts because its button state differs.
TEST(StrokeIntake, ExactRepeatIsDroppedUnlessTheButtonChanged) {
    UIStrokeData stroke;
    StrokeRasterizeBrushParams p = Smoothed(0.5f);
    OX_PointerSampleData a = At(10, 10, 0), b = At(20, 10, 0.01), repeat = At(20, 10, 0.02),
                         release = At(20, 10, 0.03, false);
    stroke.AddPoint(a, p, true);
    stroke.AddPoint(b, p, true);
    // With averaging 0.5 the second sample is pulled 47.5 % of the way back: 20 × 0.525 + 10 ×
    // 0.475 = 15.25.
    EXPECT_FLOAT_EQ(stroke.samples[1].x, 20 * (1 - 0.475f) + 10 * 0.475f) << "averaged towards the previous";
    stroke.AddPoint(repeat, p, true);
    EXPECT_EQ(stroke.pointCount, 2) << "compared with the position as it came in, before smoothing";
    stroke.AddPoint(release, p, true);
    EXPECT_EQ(stroke.pointCount, 3);
}

// With averaging 0, every fed sample reaches renderData in its own cycle and none gets tangents.
// The fifth keeps its raw x of 50.
TEST(StrokeIntake, WithoutSmoothingEverySampleGoesOverAtOnceWithoutTangents) {
    StrokeRasterizeBrushParams p = RoundBrush(4);
    p.pathAveraging = 0;  // smoothing off: what the brush values make of any averaging
    Intake in(p);
    for (int k = 0; k < 5; ++k) in.Feed(At(10.0f + 10 * k, 50, 0.008 * k));
    EXPECT_EQ(in.renderData.samples.size(), 5u);
    for (const OX_PointerSampleData& s : in.handler.Stroke().samples) EXPECT_FALSE(s.tangentsSet);
    EXPECT_FLOAT_EQ(in.renderData.samples[4].x, 50);
}

// Six samples fed 8 ms apart leave four handed over. Moving the clock on by 0.25 s with no new
// sample makes the pen idle: the held two go over and the host is woken once, and not again on the
// next idle cycle.
TEST(StrokeIntake, SmoothedStrokeHoldsTheLastTwoUntilIdleOrRelease) {
    Intake in(Smoothed());
    for (int k = 0; k < 6; ++k) in.Feed(At(10.0f + 10 * k, 50, 0.008 * k));
    EXPECT_EQ(in.renderData.samples.size(), 4u);
    EXPECT_TRUE(in.renderData.samples[1].tangentsSet);
    *in.now += 0.25;
    in.handler.Rasterize();
    EXPECT_TRUE(in.handler.PenIdle());
    EXPECT_EQ(in.renderData.samples.size(), 6u);
    EXPECT_EQ(in.wakeUps, 1);
    *in.now += 0.25;
    in.handler.Rasterize();
    EXPECT_EQ(in.wakeUps, 1) << "one wake-up per stroke";

    // A release hands over the four pressed samples without the clock ever going idle; renderData
    // holds those four.
    Intake released(Smoothed());
    for (int k = 0; k < 4; ++k) released.Feed(At(10.0f + 10 * k, 50, 0.008 * k));
    released.Feed(At(60, 50, 0.04, false));
    EXPECT_EQ(released.renderData.samples.size(), 4u) << "everything before the release goes over";
}

// The seventh sample is appended but never rasterized. EndStroke takes it, releases the two held
// back (seven in all), walks the stamps out to about x = 70 and closes the stroke.
TEST(StrokeIntake, EndingTheStrokeDrainsHeldBackSamples) {
    Intake in(Smoothed());
    for (int k = 0; k < 6; ++k) in.Feed(At(10.0f + 10 * k, 50, 0.008 * k));
    ASSERT_TRUE(in.handler.Grabber().Append(At(70, 50, 0.048)));
    in.handler.EndStroke();
    EXPECT_EQ(in.renderData.samples.size(), 7u);
    ASSERT_FALSE(in.stamps.empty());
    EXPECT_NEAR(in.stamps.back().x, 70, 5.0f) << "the walk reached the last sample";
    EXPECT_FALSE(in.renderData.open);
}

// Samples 3 to 9 are eraser samples and sample 10 flips back. Intake stops at that flip, with ten
// points accepted and samples 10 and 11 left in the buffer. Smoothing held two of the ten back
// until EndStroke stamped them.
TEST(StrokeIntake, EraserFlipAfterTheTenthSampleStopsTheIntake) {
    Intake in(Smoothed());
    for (int k = 0; k < 12; ++k) {
        OX_PointerSampleData s = PenAt(10.0f + 5 * k, 50, 0.008 * k, 0.5f);
        s.eraser = k >= 3 && k < 10;  // flipped early: the stroke takes the new state
        ASSERT_TRUE(in.handler.Grabber().Append(s));
    }
    *in.now = 0.1;
    in.handler.Rasterize();
    EXPECT_TRUE(in.handler.EraserChanged());
    EXPECT_EQ(in.handler.Stroke().pointCount, 10);
    EXPECT_EQ(in.handler.Grabber().GetSampleCount(), 2) << "the rest stays unconsumed";
    const std::size_t handed = in.renderData.samples.size();
    in.handler.EndStroke();
    EXPECT_EQ(in.renderData.samples.size(), 10u) << "the accepted samples are stamped at the end";
    EXPECT_EQ(handed, 8u) << "smoothing held the last two back";
    EXPECT_EQ(in.handler.Grabber().GetSampleCount(), 2);
}

// The first, mouse-only sample carries tangents, and nothing is stamped while the handler waits
// for pen data. When the pen sample arrives, its pressure and pen validity are copied into the
// earlier sample. That sample's x, time and button state stay as recorded, even though the pen
// sample is a release.
TEST(StrokeIntake, MissingPenDataWaitsThenBackFillsOnlyThePenFields) {
    Intake in(RoundBrush(4));
    OX_PointerSampleData first = At(10, 50, 0.0);
    first.tangentsSet = true;
    first.tangentOut = {3, 4};
    in.Feed(first);
    in.Feed(At(20, 50, 0.008));
    EXPECT_TRUE(in.handler.WaitingForPenData());
    EXPECT_TRUE(in.stamps.empty());
    OX_PointerSampleData pen = PenAt(30, 50, 0.016, 0.75f);
    pen.buttonDown = false;  // a release with pen data must not release the earlier samples
    in.Feed(pen);
    ASSERT_GE(in.renderData.samples.size(), 2u);
    const OX_PointerSampleData& filled = in.renderData.samples[0];
    EXPECT_TRUE(filled.penValid);
    EXPECT_FLOAT_EQ(filled.pressure, 0.75f);
    EXPECT_TRUE(filled.buttonDown);
    EXPECT_FLOAT_EQ(filled.x, 10);
    EXPECT_EQ(double(filled.time), 0.0);
    EXPECT_FALSE(in.stamps.empty());
}

// The third sample comes 0.15 s after the first with still no pen data. That is past the tenth of
// a second the handler waits, so the held samples are stamped without pressure.
TEST(StrokeIntake, PenDataThatNeverComesIsGivenUpAfterATenthOfASecond) {
    Intake in(RoundBrush(4));
    in.Feed(At(10, 50, 0.0));
    in.Feed(At(20, 50, 0.008));
    EXPECT_TRUE(in.stamps.empty());
    in.Feed(At(30, 50, 0.15));
    EXPECT_FALSE(in.stamps.empty()) << "stamped without pen dynamics";
}

TEST(StrokeIntake, PositionsAreMappedIntoTheLayer) {
    Intake in(RoundBrush(4));
    // The expected (20,40) is twice (15,25) minus (5,5). For this linear mapping that is the same
    // as mapping both the point and the offset and then subtracting.
    in.handler.SetViewToLayer([](OX_PointF p) { return OX_PointF{p.x * 2, p.y * 2}; }, {5, 5});
    in.Feed(At(15, 25, 0));
    EXPECT_FLOAT_EQ(in.handler.Stroke().samples[0].x, 20);
    EXPECT_FLOAT_EQ(in.handler.Stroke().samples[0].y, 40);
}

// Stamps must not depend on how the samples were cut into cycles: a pass that stops and walks again
// keeps the spacing.
TEST(StrokeIntake, CyclesOfAnySizeGiveTheSameStamps) {
    const std::pair<std::int32_t, float> settings[] = {
        {kControlNone, 25}, {kControlDirection, 25}, {kControlDirection, 100}};
    // Each setting strokes the same 40-sample sine path twice; whole and cycles differ only in the
    // second argument to Stroke (1000 versus 1). The stamp lists must agree in count and in place
    // within 1e-3.
    for (auto [angleControl, spacing] : settings) {
        StrokeRasterizeBrushParams p = Smoothed(0.3f);
        p.angleControl = angleControl;
        p.spacing = spacing;
        std::vector<OX_PointerSampleData> samples;
        for (int k = 0; k < 40; ++k)
            samples.push_back(PenAt(20.0f + 4 * k, 100 + 30 * std::sin(k * 0.3f), 0.008 * k, 1));
        Painter whole(220, 200, p), cycles(220, 200, p);
        whole.Stroke(samples, 1000);
        cycles.Stroke(samples, 1);
        ASSERT_EQ(whole.stamps.size(), cycles.stamps.size()) << angleControl;
        for (std::size_t k = 0; k < whole.stamps.size(); ++k) {
            EXPECT_NEAR(whole.stamps[k].x, cycles.stamps[k].x, 1e-3f) << angleControl << " stamp " << k;
            EXPECT_NEAR(whole.stamps[k].y, cycles.stamps[k].y, 1e-3f) << angleControl << " stamp " << k;
        }
    }
}

// Uses the real clock and a four-worker handler on its own thread. Fifty pen samples are appended
// 300 µs apart, each retried with a yield while the buffer is full. The test then waits for the
// thread to empty the buffer, capped at 30 s, before calling EndStroke.
TEST(StrokeIntake, TheThreadStampsWhileSamplesArrive) {
    TextureInfo raster(200, 100);
    StrokeRasterizationHandler handler(4);
    handler.SetBrushParameters(RoundBrush(8, 10));
    handler.SetBuffers(&raster);
    std::atomic<int> stamps{0};
    handler.SetStampObserver([&](const StampPlacement&) { ++stamps; });
    TavrinStrokeRenderData renderData;
    handler.BeginStroke(&renderData);
    handler.LaunchThread();
    const double start = double(OX_GetSystemTimeAsSecondsWithMiliseconds());
    for (int k = 0; k < 50; ++k) {
        OX_PointerSampleData s = PenAt(10.0f + 3 * k, 50, start, 1);
        while (!handler.Grabber().Append(s)) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // only a hang
    while (handler.Grabber().GetSampleCount() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    handler.EndStroke();
    EXPECT_GT(stamps.load(), 10);
    // x = 80 lies on the line from 10 to 157 at y = 50, well inside a radius-8 brush.
    EXPECT_GT(raster.At(80, 50).alpha, 0.9f);
}

}  // namespace

namespace {

// Spacing 100 on radius 4 gives a step of 4 × 100 × 0.05 = 20 px. The stamps placed while the pen
// moves keep that step, and so do those EndStroke adds.
TEST(StrokeIntake, DirectionBrushShowsWhileTheStrokeIsDrawn) {
    StrokeRasterizeBrushParams p = RoundBrush(4, 100);
    p.angleControl = kControlDirection;
    Intake in(p);
    for (int k = 0; k < 40; ++k) in.Feed(PenAt(20.0f + 4 * k, 100, 0.008 * k, 1));
    const std::size_t live = in.stamps.size();
    EXPECT_GE(live, 5u) << "stamped while the pen moves, not only when it rests";
    for (std::size_t k = 1; k < live; ++k)
        EXPECT_NEAR(in.stamps[k].x - in.stamps[k - 1].x, 20.0f, 1e-3f) << k;
    in.handler.EndStroke();
    for (std::size_t k = 1; k < in.stamps.size(); ++k)
        EXPECT_NEAR(in.stamps[k].x - in.stamps[k - 1].x, 20.0f, 1e-3f) << k;
}

}  // namespace

namespace {

// RasterizeNow runs a cycle on the calling thread. It takes the one pending sample and empties the
// buffer, and a second call on the empty buffer adds no point.
TEST(StrokeIntake, RasterizeNowTakesTheFirstSampleOnTheCallingThread) {
    Intake in(RoundBrush(4));
    ASSERT_TRUE(in.handler.Grabber().Append(PenAt(30, 40, 0, 1)));
    in.handler.RasterizeNow();
    EXPECT_EQ(in.handler.Stroke().pointCount, 1);
    EXPECT_EQ(in.handler.Grabber().GetSampleCount(), 0);
    in.handler.RasterizeNow();  // an empty buffer: bounded polling, then a cycle that takes nothing
    EXPECT_EQ(in.handler.Stroke().pointCount, 1);
}

// Append fails once kCapacity samples are held. ResumeGrab(n) drops the first n samples, so after
// dropping 4990 the sample written as 4990 is Sample(0). Dropping 100 of the remaining 10 empties
// the buffer.
TEST(StrokeIntake, TheSampleBufferHoldsFiveThousandAndKeepsOrder) {
    PointerSampleBuffer buffer;
    for (int k = 0; k < PointerSampleBuffer::kCapacity; ++k) ASSERT_TRUE(buffer.Append(At(float(k), 0, 0)));
    EXPECT_FALSE(buffer.Append(At(0, 0, 0)));
    buffer.ResumeGrab(4990);
    ASSERT_EQ(buffer.GetSampleCount(), 10);
    EXPECT_EQ(buffer.Sample(0).x, 4990.0f);
    buffer.ResumeGrab(100);
    EXPECT_EQ(buffer.GetSampleCount(), 0);
}

}  // namespace

// A source that runs out of memory at a chosen sample, as a growth of the stroke's lists can.
class FailingSource final : public PointerSampleSource {
  public:
    explicit FailingSource(PointerSampleBuffer& buffer) : m_buffer(buffer) {}
    // Only Sample throws, and only while failing is set. The count and ResumeGrab pass straight
    // through, so the handler still sees the pending samples.
    int GetSampleCount() override { return m_buffer.GetSampleCount(); }
    OX_PointerSampleData& Sample(int j) override {
        if (failing) throw std::bad_alloc();
        return m_buffer.Sample(j);
    }
    void ResumeGrab(int n) override { m_buffer.ResumeGrab(n); }
    // The test sets this around a single Feed, so exactly one cycle fails.
    bool failing = false;

  private:
    PointerSampleBuffer& m_buffer;
};

// A cycle that fails keeps what was stamped, takes no sample any more (ending the stroke stamps nothing
// more either) and says why; the next stroke takes samples again.
TEST(StrokeIntake, AFailedCycleStopsTheIntakeAndKeepsWhatWasStamped) {
    StrokeRasterizeBrushParams p = RoundBrush(4);
    p.pathAveraging = 0;
    Intake in(p);
    FailingSource source(in.handler.Grabber());
    // The handler keeps this pointer. The wrapper reads from the handler's own grabber, so appends
    // through Grabber() still reach it.
    in.handler.SetSampleSource(&source);
    for (int k = 0; k < 3; ++k) in.Feed(PenAt(10.0f + 10 * k, 50, 0.008 * k, 1));
    const std::size_t stamped = in.stamps.size();
    ASSERT_GT(stamped, 0u);
    EXPECT_EQ(in.handler.IntakeFailure(), StrokeIntakeFailure::kNone);
    source.failing = true;
    // This cycle gets bad_alloc from Sample. The handler records kOutOfMemory, and the exception
    // does not leave Feed.
    in.Feed(PenAt(60, 50, 0.03, 1));
    EXPECT_EQ(in.handler.IntakeFailure(), StrokeIntakeFailure::kOutOfMemory);
    source.failing = false;
    // Even with the source working again, the failed stroke takes nothing more: renderData keeps
    // the three samples from before the failure and no stamps are added.
    in.Feed(PenAt(70, 50, 0.04, 1));
    in.handler.EndStroke();
    EXPECT_EQ(in.renderData.samples.size(), 3u) << "no sample taken after the failure";
    EXPECT_EQ(in.stamps.size(), stamped);
    TavrinStrokeRenderData next;
    // Opening a new stroke resets the failure to kNone.
    in.handler.BeginStroke(&next);
    EXPECT_EQ(in.handler.IntakeFailure(), StrokeIntakeFailure::kNone);
    // source is destroyed before in, so the stored pointer is cleared first.
    in.handler.SetSampleSource(nullptr);
}
