/*
 * Tests the port classes and how events reach their element trees. The checks cover which
 * effect-control parameter leads to which port kind, the composition port's defaults, and a
 * pending clone grab that swallows events. They also cover forced stroke cures with and without an
 * event in progress, an element deleting itself while it holds the capture, redraw timing and idle
 * during renders. Elements are created with new and handed to the tree as unique_ptr, so the tree
 * owns them while the test keeps the raw pointer to read counters; those pointers are valid only
 * while the port lives.
 */
#include "ui/TavrinPorts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParamPositions.h"
#include "PortTestSupport.h"
#include "ui/OXBaseUIElement.h"

namespace {

using namespace tavrin;

// An element that counts the stroke-cure requests it receives.
class CureCounter : public OXBaseUIElement {
  public:
    explicit CureCounter(OX_UIGlobalData* globalData) : OXBaseUIElement(globalData) {}
    // Only non-null data holding kStrokeCureCall counts; any other non-event call is ignored.
    void NonEventCall(void* data) override {
        if (data != nullptr && *static_cast<std::int32_t*>(data) == kStrokeCureCall) ++cures;
    }
    int cures = 0;
};

// A box that deletes itself from its parent when clicked, as a gallery rebuilds its buttons.
class SelfRemovingBox : public OXBaseUIElement {
  public:
    SelfRemovingBox(OX_UIGlobalData* globalData, std::vector<std::string>* log)
        : OXBaseUIElement(globalData), m_log(log) {}
    ~SelfRemovingBox() override { m_log->push_back("deleted"); }
    // The element is destroyed inside its own MouseDown, so nothing may run on it after this call;
    // the destructor's log entry is how the test sees the deletion.
    void MouseDown() override { ParentNode()->DeleteChild(this); }
    void MouseDrag() override { m_log->push_back("drag"); }
    void MouseUp() override { m_log->push_back("up"); }

  private:
    std::vector<std::string>* m_log;
};

TEST(TavrinPorts, EffectControlsParametersLeadToTheirPorts) {
    const EffectWindowPorts ports(nullptr);
    struct Row {
        std::int32_t position;
        TavrinPortKind kind;
    };
    const Row rows[] = {
        {kParamError, TavrinPortKind::kMPWarning},
        {kParamNewVersionNotification, TavrinPortKind::kProductUpdateChecker},
        {kParamFrameLocation, TavrinPortKind::kCachePath},
        {kParamUniversalBrushFolder, TavrinPortKind::kBrushPath},
        {kParamBrushes, TavrinPortKind::kGallery},
        {kParamPaintTools, TavrinPortKind::kFrameToolbox},
        {kParamGlimmetPaintTools, TavrinPortKind::kGlimmetToolbox},
    };
    for (const Row& row : rows) {
        const auto port = ports.PortForParam(row.position);
        ASSERT_NE(port, nullptr) << row.position;
        EXPECT_EQ(port->Kind(), row.kind) << row.position;
        // Each port's global data points back at that same port's data.
        EXPECT_EQ(port->GlobalData().portData, &port->PortData());
        EXPECT_NE(port->Root(), nullptr);
    }
    // These positions have no port, and neither does the negative position.
    for (std::int32_t position : {0, 4, 10, 63, 65, 97, 117, -1})
        EXPECT_EQ(ports.PortForParam(position), nullptr) << position;
    // At indexes the ports by slot; the eighth port is checked here by slot rather than through a
    // parameter position.
    EXPECT_EQ(ports.At(7).Kind(), TavrinPortKind::kAdvancedGlimmetToolbox);
}

TEST(TavrinPorts, CompPortDefaultsAndPerEventRecord) {
    TavrinCompPort port(nullptr);
    EXPECT_EQ(port.Kind(), TavrinPortKind::kComp);
    EXPECT_EQ(port.PortData().pathSmoothing, 1);
    EXPECT_FLOAT_EQ(port.PortData().pathAveraging, 0.5f);
    EXPECT_EQ(port.PortData().effect, nullptr);
}

TEST(TavrinPorts, PendingCloneGrabSwallowsEveryEventOnceThePickingClickEnded) {
    TavrinCompPort port(nullptr);
    auto* counter = new CureCounter(&port.GlobalData());
    port.Root()->AddChild(std::unique_ptr<OXBaseUIElement>(counter));
    port.EventData().kind = kUIEventDeactivate;
    // While the clone grab is pending and the picking click is still marked (cloneOffsetPending
    // 1), the deactivate event is answered 1 without reaching the tree. After the mark is cleared,
    // the same event reaches the tree and the child is deactivated.
    port.SetCloneGrabPending(true);
    port.PortData().cloneOffsetPending = 1;
    port.Root()->Activate();
    EXPECT_EQ(port.PortEventReceiver(), 1);
    EXPECT_EQ(port.EventData().eventResult, 1);
    EXPECT_TRUE(counter->IsActive());  // the tree was not touched
    port.PortData().cloneOffsetPending = 0;
    port.PortEventReceiver();
    EXPECT_FALSE(counter->IsActive());
}

TEST(TavrinPorts, ForceStrokeCureReachesTheWholeTreeAndPreparesOnlyOutsideAnEvent) {
    TavrinCompPort port(nullptr);
    auto* top = new CureCounter(&port.GlobalData());
    auto* nested = new CureCounter(&port.GlobalData());
    top->AddChild(std::unique_ptr<OXBaseUIElement>(nested));
    port.Root()->AddChild(std::unique_ptr<OXBaseUIElement>(top));
    PF_InData in{};
    PF_OutData out{};
    int prepared = 0;
    int cleaned = 0;
    const auto prepare = [&] { ++prepared; };
    const auto cleanUp = [&] { ++cleaned; };
    // Outside an event, with no in_data, out_data or effect in the port data, the cure is wrapped
    // in one prepare and one cleanUp call, and every element, nested ones included, gets exactly
    // one cure call.
    port.ForceStrokeCure(&in, &out, prepare, cleanUp);
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(cleaned, 1);
    EXPECT_EQ(top->cures, 1);
    EXPECT_EQ(nested->cures, 1);
    // Inside an event of the same call the port is already prepared.
    int effect = 0;
    // With all three fields set, the call counts as happening inside an event, so prepare is not
    // run again; the cure still reaches the tree.
    port.PortData().in_data = &in;
    port.PortData().out_data = &out;
    port.PortData().effect = reinterpret_cast<AEGP_EffectRefH>(&effect);
    port.ForceStrokeCure(&in, &out, prepare, cleanUp);
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(top->cures, 2);
}

TEST(TavrinPorts, AnElementDeletedWhileItHoldsTheCaptureIsNeverCalledAgain) {
    std::vector<std::string> log;
    TestPort<OXLD_UIPort> port(&log);
    auto* box = new SelfRemovingBox(&port.GlobalData(), &log);
    box->SetRect({100, 100, 150, 150});
    port.Root()->AddChild(std::unique_ptr<OXBaseUIElement>(box));
    port.EventData().windowPoint = {120, 120};
    port.EventData().kind = kUIEventMouseDown;
    port.EventData().mouseButton = kUIMouseLeft;
    // The press at (120, 120) lands in the box at (100, 100, 150, 150), and the box deletes
    // itself. The target is then null, so the drag and the release reach no one and the log holds
    // only the destructor's entry.
    port.PortEventReceiver();
    EXPECT_EQ(port.Target(), nullptr);
    port.EventData().kind = kUIEventMouseDrag;
    port.PortEventReceiver();
    port.EventData().kind = kUIEventMouseUp;
    port.PortEventReceiver();
    EXPECT_EQ(log, std::vector<std::string>{"deleted"});
}

}  // namespace

namespace {

TEST(TavrinPorts, CompPortAsksForARedrawOnlyAWhileAfterTheLastDraw) {
    struct Case {
        int kind;
        OX_ClockSeconds sinceDraw;
        bool refresh;
    };
    // A draw that "just ended" is put ahead of the clock, so that a slow machine cannot age it.
    const Case cases[] = {
        {kUIEventMouseMove, -10.0, false},
        {kUIEventMouseMove, 1.0, true},
        {kUIEventIdle, -10.0, false},
        {kUIEventIdle, 1.0, true},
    };
    for (const Case& c : cases) {
        TavrinCompPort port(nullptr);
        port.EventData().kind = c.kind;
        // lastDrawEnd is the current time minus sinceDraw. With -10 the draw lies 10 s in the
        // future; with 1.0 it lies 1 s in the past. Only the past draw asks for a refresh, for
        // moves and idles alike.
        port.EventData().lastDrawEnd = OX_GetSystemTimeAsSecondsWithMiliseconds() - c.sinceDraw;
        port.PortEventReceiver();
        EXPECT_EQ(port.EventData().refreshUiRequest, c.refresh) << c.kind << " " << c.sinceDraw;
        // Idle events are answered 1 whether or not a refresh is asked for.
        if (c.kind == kUIEventIdle) {
            EXPECT_EQ(port.EventData().eventResult, 1);
        }
    }
}

}  // namespace

namespace {

// An element that counts the idle calls it receives.
class IdleCounter : public OXBaseUIElement {
  public:
    explicit IdleCounter(OX_UIGlobalData* globalData) : OXBaseUIElement(globalData) {}
    void Idle() override { ++idles; }
    int idles = 0;
};

TEST(TavrinPorts, CompPortIdleNeverRunsTheTreeWhileARenderOfTheInstanceRunsOrHoldsThisThread) {
    struct Case {
        TavrinRenderActivity activity;
        std::int32_t paintMode;
        int resultBefore;
        int answer;
        bool treeIdled;
    };
    const Case cases[] = {
        {TavrinRenderActivity::kIdle, 1, 0, 1, true},
        {TavrinRenderActivity::kBusy, 1, 2, 0, false},  // Fast Preview: left unhandled
        {TavrinRenderActivity::kBusy, 2, 2, 2, false},  // Full Render: the event's answer stands
        {TavrinRenderActivity::kLockedByThisThread, 2, 2, 0, false},
    };
    for (const Case& c : cases) {
        TavrinCompPort port(nullptr);
        auto* counter = new IdleCounter(&port.GlobalData());
        port.Root()->AddChild(std::unique_ptr<OXBaseUIElement>(counter));
        // The probe captures the current case, so each fresh port sees only that case's render
        // activity.
        port.SetRenderProbe([&c] { return c.activity; });
        port.PortData().paintMode = c.paintMode;
        port.EventData().kind = kUIEventIdle;
        port.EventData().eventResult = c.resultBefore;
        // doIdle both returns its answer and stores it as the event's result. Only an idle render
        // lets the tree's Idle run.
        EXPECT_EQ(port.doIdle(), c.answer) << int(c.activity) << " " << c.paintMode;
        EXPECT_EQ(port.EventData().eventResult, c.answer);
        EXPECT_EQ(counter->idles, c.treeIdled ? 1 : 0);
    }
}

}  // namespace
