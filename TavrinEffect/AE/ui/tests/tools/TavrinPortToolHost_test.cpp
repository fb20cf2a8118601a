// The stroke questions of an effect port's tool host go to the composition port of the same instance: a
// composition port whose brush element is a fake stands in for the real one.
#include "ui/TavrinPortToolHost.h"

#include <gtest/gtest.h>

#include <memory>

#include "TavrinMainCompUI.h"
#include "shell/TavrinSessionBlock.h"
#include "ui/TavrinPorts.h"

namespace {

class FakeBrush : public TavrinCompBrushElement {
  public:
    using TavrinCompBrushElement::TavrinCompBrushElement;
    void NonEventCall(void* request) override {
        if (request != nullptr && *static_cast<std::int32_t*>(request) == kStrokeCureCall) BrushStrokeEnd();
    }
    void BrushStrokeEnd() override {
        ++strokesEnded;
        open = false;
    }
    void StopStrokeThreads() override {}
    void CreateBrushCursor() override {}
    double SecondsSinceLastMouseUp() const override { return 0.25; }
    bool StrokeOpen() const override { return open; }

    int strokesEnded = 0;
    bool open = true;
};

// A composition port whose tree is the real root over the fake brush.
class FakeCompPort : public TavrinCompPort {
  public:
    FakeCompPort() : TavrinCompPort(nullptr) {
        auto brush = std::make_unique<FakeBrush>(&GlobalData());
        m_brush = brush.get();
        SetRoot(std::make_unique<TavrinMainCompUI>(&GlobalData(), std::move(brush)));
    }
    FakeBrush& Brush() { return *m_brush; }

  private:
    FakeBrush* m_brush;
};

// One host call during which a port's event is prepared: the record holds its in- and out-data and an
// effect (the host calls themselves are not made here).
struct Call {
    void Fill(TavrinPortData& data) {
        data.in_data = &in;
        data.out_data = &out;
        data.effect = reinterpret_cast<AEGP_EffectRefH>(&effectToken);
        data.suites = reinterpret_cast<AEGP_SuiteHandler*>(&suitesToken);
    }
    PF_InData in{};
    PF_OutData out{};
    int effectToken = 0;
    int suitesToken = 0;
};

struct Instance {
    Instance() {
        block.compPort = &comp;
        call.Fill(tools.PortData());
        tools.PortData().sessionBlock = &block;
        host.SetCompPortPreparation([this] { ++prepared; }, [this] { ++cleanedUp; });
    }
    SequenceDataVars block;
    FakeCompPort comp;
    TavrinFrameToolboxPort tools{nullptr};
    TavrinPortToolHost host{tools};
    Call call;
    int prepared = 0;
    int cleanedUp = 0;
};

TEST(TavrinPortToolHost, AToolChangeInTheEffectControlsEndsTheStrokeAroundAPreparedCompPort) {
    Instance f;
    f.host.ToolChangePreOp();
    EXPECT_EQ(f.comp.Brush().strokesEnded, 1);
    EXPECT_EQ(f.prepared, 1);
    EXPECT_EQ(f.cleanedUp, 1);
}

TEST(TavrinPortToolHost, InsideTheCompPortsOwnEventTheStrokeEndsAtOnce) {
    Instance f;
    f.call.Fill(f.comp.PortData());  // the composition port dispatches this very call
    TavrinPortToolHost compHost(f.comp);
    f.comp.PortData().sessionBlock = &f.block;
    compHost.SetCompPortPreparation([&] { ++f.prepared; }, [&] { ++f.cleanedUp; });
    compHost.ToolChangePreOp();
    EXPECT_EQ(f.comp.Brush().strokesEnded, 1);
    EXPECT_EQ(f.prepared, 0);
    EXPECT_EQ(f.cleanedUp, 0);
}

TEST(TavrinPortToolHost, WithoutACompPortOrOutsideAnEventNothingIsEnded) {
    Instance f;
    f.block.compPort = nullptr;
    f.host.ToolChangePreOp();
    EXPECT_FALSE(f.host.StrokeOpen());
    f.block.compPort = &f.comp;
    f.tools.PortData().effect = nullptr;  // the event was cleaned up
    f.host.ToolChangePreOp();
    EXPECT_EQ(f.comp.Brush().strokesEnded, 0);
    EXPECT_EQ(f.prepared, 0);
}

TEST(TavrinPortToolHost, StrokeStateComesFromTheCompPortsBrush) {
    Instance f;
    EXPECT_TRUE(f.host.StrokeOpen());
    EXPECT_DOUBLE_EQ(f.host.SecondsSinceLastMouseUp(), 0.25);
    f.comp.Brush().open = false;
    EXPECT_FALSE(f.host.StrokeOpen());
    f.tools.PortData().mergeTime = 1.5f;
    EXPECT_DOUBLE_EQ(f.host.MergeTime(), 1.5);
}

// The brush reads its clone-pick state from the composition port's record, whichever port's button asked.
TEST(TavrinPortToolHost, ClearingTheClonePickReachesTheCompPortsRecordAndTheBlock) {
    Instance f;
    f.comp.PortData().cloneSourceMode = 1;
    f.comp.PortData().cloneOffsetPending = 1;
    f.block.pendingCloneGrab = 1;
    f.host.ClearClonePick();
    EXPECT_EQ(f.comp.PortData().cloneSourceMode, 0);
    EXPECT_EQ(f.comp.PortData().cloneOffsetPending, 0);
    EXPECT_EQ(f.block.pendingCloneGrab, 0);
}

TEST(TavrinPortToolHost, ThePortShowsItsToolHostOnlyWhenAsked) {
    TavrinFrameToolboxPort port(nullptr);
    port.SetToolHost(std::make_unique<TavrinPortToolHost>(port));
    EXPECT_EQ(port.GlobalData().toolHost, nullptr);
    port.ExposeToolHost(true);
    EXPECT_EQ(port.GlobalData().toolHost, port.ToolHost());
    port.ExposeToolHost(false);
    EXPECT_EQ(port.GlobalData().toolHost, nullptr);
}

}  // namespace
