// The merge window of strokes: which presses continue the open stroke (one undo step) and which rule
// closes it, and that the final conversion is the one made with the stroke closed.
#include "Tavrin_UIStrokeData.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "StrokeTestSupport.h"

namespace tavrin {
namespace {

// The host as a stroke sees it, with a hand-driven clock, time and brush.
class FakeHost : public StrokeLifecycleHost {
  public:
    StrokeTime CurrentTime() override { return time; }
    double Now() override { return now; }
    double MergeTimeSeconds() override { return mergeTime; }
    bool PointerInsideWindow() override { return inside; }
    double LastButtonUpTime() override { return sampledRelease.value_or(now); }
    StrokeRasterizeBrushParams ReadBrushParams() override { return brush; }
    std::uint64_t MarkStrokeUndoStep() override {
        undoSteps.push_back(kStrokeUndoName);
        identity = 1000 + undoSteps.size();
        return identity;
    }
    std::uint64_t CurrentStrokeIdentity() override { return identity; }
    void StrokeInProgress(bool on) override { inProgress = on; }
    void UndoDetection(bool on) override { undoTracking = on; }
    void StoreStrokeValues() override { ++storedStrokeValues; }
    bool InsideRender() override { return insideRender; }
    void StrokeCutShort(StrokeIntakeFailure) override {}
    int ConvertStroke(StrokeRasterizationHandler&, TavrinStrokeRenderData& record, bool final) override {
        conversions.push_back(final);
        if (final) finalStartTimes.push_back(record.startTimeValue);
        if (!final) return 0;
        // As the effect does: a stroke that cannot be stored is kept with why.
        record.storing.Keep(finalError != 0 ? StrokeKeptCause::kHostStopped : StrokeKeptCause::kNone,
                            finalError);
        return finalError;
    }

    StrokeTime time{5, 24};
    double now = 0;
    /// The sampler's last release when it is not the one just made (the sampler did not run meanwhile).
    std::optional<double> sampledRelease;
    double mergeTime = 0.3;
    bool inside = true;
    bool insideRender = false;
    StrokeRasterizeBrushParams brush = RoundBrush(4);
    std::uint64_t identity = 0;
    bool inProgress = false;
    bool undoTracking = false;
    int storedStrokeValues = 0;
    std::vector<std::string> undoSteps;
    std::vector<bool> conversions;
    std::vector<std::int32_t> finalStartTimes;
    int finalError = 0;  ///< what a final conversion returns: nonzero when it could not store the stroke
};

struct Brush {
    Brush() : handler(1), stroke(host, handler) {
        handler.SetBrushParameters(host.brush);
        handler.SetBuffers(&raster);
    }
    // A press that stamps: three samples wait in the buffer when the button goes down.
    void Press() {
        for (int k = 0; k < 3; ++k) {
            OX_PointerSampleData s{};
            s.x = 10.0f + 4 * k, s.y = 20, s.time = -1.0, s.buttonDown = k < 2;
            handler.Grabber().Append(s);
        }
        stroke.MouseDown(snapshot);
    }
    void Release() { stroke.MouseUp(); }

    FakeHost host;
    TextureInfo raster{64, 64};
    StrokeRasterizationHandler handler;
    Tavrin_UIStrokeData stroke;
    StrokeSnapshot snapshot{8, 100, {1, 0, 0, 1}, 1, 1};
};

int FinalCount(const FakeHost& host) {
    return static_cast<int>(host.finalStartTimes.size());
}

bool Clear(const TextureInfo& texture) {
    for (int y = 0; y < texture.Height(); ++y)
        for (int x = 0; x < texture.Width(); ++x)
            if (texture.At(x, y).alpha != 0) return false;
    return true;
}

// A clone stroke's conversions keep its raster and clone buffer whole while it is open; once it ends both are
// clear, and a new stroke opens on a clear clone buffer, so that no stroke's pixels are taken again (with
// another source's offset) by the next one.
TEST(Tavrin_UIStrokeData, AStrokeLeavesClearBuffersForTheNext) {
    Brush b;
    b.host.mergeTime = 0;
    b.handler.SetBrushKind(kBrushKindClone);
    TextureInfo* clone = b.handler.CloneBuffer();
    ASSERT_NE(clone, nullptr);
    b.Press();
    ASSERT_FALSE(Clear(b.raster)) << "the stroke stamped";
    clone->At(30, 30) = {1, 1, 0, 0};  // what a conversion took from the source
    b.Release();
    ASSERT_FALSE(b.stroke.Open());
    EXPECT_TRUE(Clear(b.raster));
    EXPECT_TRUE(Clear(*clone));
    clone->At(30, 30) = {1, 1, 0, 0};  // left over, as a conversion after the end would leave it
    b.Press();
    EXPECT_TRUE(Clear(*clone)) << "the new stroke's clone buffer";
}

// A stroke whose final conversion cannot store it stays, closed: no idle call tries again (each try
// would tell the user once more), the error is given once, and the next press stores it first, with its
// own start time, before it opens a stroke of its own.
TEST(Tavrin_UIStrokeData, AStrokeThatCannotBeStoredWaitsForTheNextPress) {
    Brush b;
    b.host.mergeTime = 0;
    b.host.finalError = 517;
    b.Press();
    b.Release();
    ASSERT_EQ(FinalCount(b.host), 1);
    EXPECT_TRUE(b.stroke.Open()) << "the stroke is kept";
    EXPECT_TRUE(b.stroke.Unstored());
    EXPECT_EQ(b.stroke.TakeStoreError(), 517);
    EXPECT_EQ(b.stroke.TakeStoreError(), 0) << "given once";
    b.host.now = 10;
    b.stroke.Idle();
    EXPECT_FALSE(b.stroke.EndLogic());
    EXPECT_EQ(FinalCount(b.host), 1) << "no try without the user";
    b.host.finalError = 0;
    b.host.time = {7, 24};
    b.Press();
    ASSERT_GE(FinalCount(b.host), 2);
    EXPECT_EQ(b.host.finalStartTimes[1], 5) << "the kept stroke, at its own frame";
    EXPECT_FALSE(b.stroke.Unstored());
    EXPECT_EQ(b.host.undoSteps.size(), 2u) << "the press opened its own stroke";
}

TEST(Tavrin_UIStrokeData, MergeWindowTable) {
    struct Case {
        const char* what;
        double mergeTime;         // 0: "Full Render" (or no merge time)
        void (*between)(Brush&);  // after the first release, before the second press
        int undoSteps;            // after the second press
        bool firstEndedAtRelease;
    };
    const Case cases[] = {
        {"second press within the merge time", 0.3,
         [](Brush& b) {
             b.host.now = 0.2;
             b.stroke.Idle();
         },
         1, false},
        {"second press after the merge time", 0.3,
         [](Brush& b) {
             b.host.now = 0.4;
             b.stroke.Idle();
         },
         2, false},
        {"time changed", 0.3,
         [](Brush& b) {
             b.host.time.value = 6;
             b.stroke.Idle();
         },
         2, false},
        {"brush changed", 0.3,
         [](Brush& b) {
             b.host.brush.radius = 9;
             b.stroke.Idle();
         },
         2, false},
        {"pointer left the window", 0.3,
         [](Brush& b) {
             b.host.inside = false;
             b.stroke.Idle();
         },
         2, false},
        {"full render", 0.0, [](Brush&) {}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brush b;
        b.host.mergeTime = c.mergeTime;
        b.Press();
        EXPECT_TRUE(b.stroke.Open());
        EXPECT_TRUE(b.host.inProgress);
        b.Release();
        EXPECT_EQ(c.firstEndedAtRelease, !b.stroke.Open());
        c.between(b);
        b.host.inside = true;
        b.Press();
        EXPECT_EQ(c.undoSteps, static_cast<int>(b.host.undoSteps.size()));
        EXPECT_EQ(c.undoSteps - 1, FinalCount(b.host)) << "one final conversion per closed stroke";
        EXPECT_TRUE(b.stroke.Open());
    }
}

// A machine too busy to run the sampler during the press: the sampler's last release is an older one,
// and the merge window counts from the host's release instead (else it would end the stroke at once).
TEST(Tavrin_UIStrokeData, AReleaseTheSamplerMissedOpensTheMergeWindowAtTheRelease) {
    Brush b;
    b.host.sampledRelease = 1.0;
    b.host.now = 10.0;
    b.Press();
    b.host.now = 10.05;
    b.Release();
    EXPECT_TRUE(b.stroke.Open());
    b.host.now = 10.2;
    b.stroke.Idle();
    b.Press();
    EXPECT_EQ(b.host.undoSteps.size(), 1u) << "the second press continues the stroke";
}

TEST(Tavrin_UIStrokeData, EveryUndoStepIsNamedForTheStroke) {
    Brush b;
    b.host.mergeTime = 0;
    for (int k = 0; k < 3; ++k) {
        b.Press();
        b.Release();
    }
    EXPECT_EQ(std::vector<std::string>(3, "Daubrix Stroke"), b.host.undoSteps);
    EXPECT_FALSE(b.host.inProgress);
}

TEST(Tavrin_UIStrokeData, StrokeLandsOnTheFrameWhereItStarted) {
    Brush b;
    b.Press();
    b.Release();
    b.host.time.value = 9;
    b.stroke.Idle();
    ASSERT_EQ(1, FinalCount(b.host));
    EXPECT_EQ(5, b.host.finalStartTimes[0]);
}

TEST(Tavrin_UIStrokeData, EraserEndFlippedEndsTheStrokeAndOpensANewOne) {
    Brush b;
    b.Press();
    for (int k = 0; k < 12; ++k) {
        OX_PointerSampleData s{};
        s.x = 10.0f + 3 * k;
        s.y = 20;
        s.time = 0.008 * k;
        s.buttonDown = true;
        s.penValid = s.penFlag = true;
        s.pressure = 0.5f;
        s.eraser = k >= 3 && k < 10;
        ASSERT_TRUE(b.handler.Grabber().Append(s));
    }
    b.handler.SetClock([] { return 0.1; });
    b.handler.Rasterize();
    ASSERT_TRUE(b.handler.EraserChanged());
    b.stroke.Idle();
    EXPECT_EQ(1, FinalCount(b.host));
    EXPECT_EQ(2u, b.host.undoSteps.size()) << "the new stroke opened at once";
    EXPECT_TRUE(b.stroke.Open());
}

TEST(Tavrin_UIStrokeData, HostUndoDropsTheOpenStrokeUnconverted) {
    Brush b;
    b.Press();
    b.Release();
    b.host.identity = 7;  // the host undid the stroke's step
    EXPECT_TRUE(b.stroke.Idle());
    EXPECT_FALSE(b.stroke.Open());
    EXPECT_EQ(0, FinalCount(b.host));
    EXPECT_FALSE(b.host.inProgress);
}

TEST(Tavrin_UIStrokeData, NoEndInsideARenderOnTheSameThread) {
    Brush b;
    b.Press();
    b.host.insideRender = true;
    b.stroke.End();
    EXPECT_TRUE(b.stroke.Open()) << "left open for a later call";
    b.host.insideRender = false;
    b.stroke.End();
    EXPECT_FALSE(b.stroke.Open());
    ASSERT_FALSE(b.host.conversions.empty());
    EXPECT_TRUE(b.host.conversions.back()) << "the end's conversion is final";
    EXPECT_EQ(1, FinalCount(b.host));
}

TEST(Tavrin_UIStrokeData, AStrokeWithoutStampsEndsWithoutAConversion) {
    Brush b;
    b.host.mergeTime = 0;
    b.stroke.MouseDown(b.snapshot);  // no sample came in
    ASSERT_TRUE(b.stroke.Open());
    b.Release();
    EXPECT_FALSE(b.stroke.Open());
    EXPECT_TRUE(b.host.conversions.empty()) << "no paint entity and no keyframe for nothing";
    EXPECT_FALSE(b.host.inProgress);
}

TEST(Tavrin_UIStrokeData, OnlyTheClosedStrokesConversionIsFinal) {
    Brush b;
    b.host.mergeTime = 0.3;
    b.Press();
    b.stroke.Convert();
    b.Release();
    ASSERT_TRUE(b.stroke.Open());
    b.host.now = 1.0;
    b.stroke.Idle();
    ASSERT_FALSE(b.host.conversions.empty());
    EXPECT_TRUE(b.host.conversions.back()) << "the end's conversion is final";
    for (std::size_t i = 0; i + 1 < b.host.conversions.size(); ++i)
        EXPECT_FALSE(b.host.conversions[i]) << "conversions while the stroke is open are in passing";
    EXPECT_EQ(1, FinalCount(b.host));
}

TEST(Tavrin_UIStrokeData, ZeroAlphaOrOpacityOpensNoStroke) {
    Brush b;
    b.snapshot.alpha = 0;
    b.Press();
    EXPECT_FALSE(b.stroke.Open());
    b.snapshot.alpha = 1;
    b.snapshot.opacity = 0;
    b.Press();
    EXPECT_FALSE(b.stroke.Open());
    EXPECT_TRUE(b.host.undoSteps.empty());
}

}  // namespace
}  // namespace tavrin
