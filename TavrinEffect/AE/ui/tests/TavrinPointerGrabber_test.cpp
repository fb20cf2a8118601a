// The brush's sampler feeding the stroke rasterization handler: its samples reach the handler's stroke
// in window coordinates, and its click judgement asks the root for the press point moved into the window.

#include "TavrinPointerGrabber.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "NoPenSource.h"

namespace {

using Point = OX_PointTemplate<float>;
using namespace std::chrono_literals;

class FakeRoot : public ClickLegitimacyJudge {
  public:
    int CheckClickLegitimacy(Point point) override {
        asked.push_back(point);
        return answer;
    }
    int answer = kClickLegitimate;
    std::vector<Point> asked;  // the tree lock guards it
};

struct GrabberRig {
    GrabberRig() : grabber(treeLock), handler(1) {
        grabber.SetSources(pointer, OX_GetSystemTimeAsSecondsWithMiliseconds, &pen);
        grabber.AttachRoot(&root);
        grabber.SetViewOffset({100, 50});
        handler.SetViewToLayer([](OX_PointF p) { return p; }, {100, 50});
        StrokeRasterizeBrushParams brush;
        brush.radius = brush.hardnessRadius = 2;
        brush.spacing = 10;
        handler.SetBrushParameters(brush);
        handler.SetBuffers(&raster);
        handler.SetSampleSource(&grabber);
        handler.BeginStroke(&record);
    }
    ~GrabberRig() {
        grabber.KillGrabThread();
        handler.StopThread();
    }
    // Presses at the screen point, moves right, releases; waits for the samples to reach the stroke.
    // Each change waits for the sampler to have polled it, however long a loaded machine keeps the
    // sampler from running: every position is sampled.
    int Stroke(float x, float y) {
        pointer.SetLocation({x, y});
        pointer.SetPressedMouseButtons(macos::kPrimaryButtonBit);
        AwaitPoll();
        for (int k = 1; k <= 10; ++k) {
            pointer.SetLocation({x + 2 * k, y});
            AwaitPoll();
        }
        pointer.SetPressedMouseButtons(0);
        AwaitPoll();
        WaitUntil([&] { return grabber.GetSampleCount() == 0; });
        std::lock_guard lock(handler.Mutex());
        return handler.Stroke().pointCount;
    }
    // Until the sampler's pass that saw the pointer's last change has ended: the first read of the
    // location counted from now on sees the change, the second one is the next pass's.
    void AwaitPoll() {
        const uint64_t from = pointer.LocationReads();
        WaitUntil([&] { return pointer.LocationReads() >= from + 2; });
    }
    // The bound only ends a hung wait.
    static void WaitUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100us);
    }

    std::mutex treeLock;
    FakeRoot root;
    macos::PointerStandIn pointer;
    NoPenSource pen;
    TavrinPointerGrabber grabber;
    TextureInfo raster{64, 64};
    TavrinStrokeRenderData record;
    StrokeRasterizationHandler handler;
};

TEST(TavrinPointerGrabber, SamplesReachTheHandlersStrokeInWindowCoordinates) {
    GrabberRig rig;
    ASSERT_TRUE(rig.grabber.LaunchGrabThread());
    rig.handler.LaunchThread();
    const int points = rig.Stroke(110, 60);
    ASSERT_GT(points, 3);
    std::lock_guard lock(rig.handler.Mutex());
    const OX_PointerSampleData& first = rig.handler.Stroke().samples.front();
    EXPECT_FLOAT_EQ(first.x, 10);
    EXPECT_FLOAT_EQ(first.y, 10);
    EXPECT_TRUE(first.buttonDown);
    std::lock_guard tree(rig.treeLock);
    ASSERT_FALSE(rig.root.asked.empty());
    EXPECT_FLOAT_EQ(rig.root.asked.front().x, 10) << "the root is asked in window coordinates";
    EXPECT_FLOAT_EQ(rig.root.asked.front().y, 10);
}

TEST(TavrinPointerGrabber, APressTheRootRefusesBringsNoSample) {
    GrabberRig rig;
    rig.root.answer = kClickRefused;
    ASSERT_TRUE(rig.grabber.LaunchGrabThread());
    rig.handler.LaunchThread();
    EXPECT_EQ(rig.Stroke(110, 60), 0);
    EXPECT_EQ(rig.grabber.GetSampleCount(), 0);
}

TEST(TavrinPointerGrabber, APressWhileTheTreeIsBusyArrivesWhenTheEventEnds) {
    GrabberRig rig;
    ASSERT_TRUE(rig.grabber.LaunchGrabThread());
    rig.handler.LaunchThread();
    {
        // The UI thread is inside the mouse-down event: the press is held, not lost.
        std::unique_lock busy(rig.treeLock);
        rig.pointer.SetLocation({120, 70});
        rig.pointer.SetPressedMouseButtons(macos::kPrimaryButtonBit);
        rig.AwaitPoll();
        EXPECT_EQ(rig.grabber.GetSampleCount(), 0);
    }
    EXPECT_GT(rig.Stroke(120, 70), 0);
}

TEST(TavrinPointerGrabber, WithoutARootEveryPressIsRefused) {
    GrabberRig rig;
    rig.grabber.AttachRoot(nullptr);
    ASSERT_TRUE(rig.grabber.LaunchGrabThread());
    rig.handler.LaunchThread();
    EXPECT_EQ(rig.Stroke(110, 60), 0);
}

}  // namespace
