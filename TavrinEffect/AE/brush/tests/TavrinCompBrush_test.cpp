// The brush element over a fake effect: what a press does first, the stroke's monitor calls, a host undo
// of the open stroke, and deactivation or destruction while its threads run (run under the sanitizers).
#include "TavrinCompBrush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "NoPenSource.h"
#include "StrokeTestSupport.h"
#include "ui/TavrinPortData.h"
#include "ui/TavrinPorts.h"
#include "ui/UIeventData.h"

namespace tavrin {
namespace {

// Tests set fields here to steer the element (tool, folder, clone source, stored brush), and read
// the others to see what the element asked the port for.
struct FakeEffect {
    StrokeTime time{5, 24};
    // Mode 1 with operation 1 is a brush tool; the fill tests switch to mode 4 with operation 8.
    std::int32_t drawMode = 1, drawOperation = 1;
    bool folderEmpty = false;
    int folderDialogs = 0;
    // The current stroke undo step's identity; MarkStrokeUndoStep sets it, and a test writes
    // another value to act as a host undo of that step.
    std::uint64_t identity = 0;
    int undoSteps = 0;
    // One entry per ConvertStroke call, true when that conversion was final.
    std::vector<bool> conversions;
    bool inProgress = false;
    bool undoTracking = false;
    int strokeMemDisposals = 0;
    // Every composition buffer request, by kind, in the order made.
    std::vector<CompGrabKind> grabs;
    /// The port calls whose order matters, in order.
    std::vector<std::string> calls;
    // Read and written through the parameter calls; the tolerance drag starts from this 50.
    double fillTolerance = 50;
    StrokeRasterizeBrushParams brush = RoundBrush(4);
    // Stays {-1, -1} until the element sets a grab point.
    std::pair<std::int16_t, std::int16_t> grabPoint{-1, -1};
    // While false, FixCloneOffset refuses, so a pending clone offset stays pending.
    bool hasCloneSource = false;
    std::vector<OX_WindowPoint> cloneFixedAt;
    // The brush store: one texture brush.
    std::uint64_t storedBrush = 0;
    // The tip TextureBrush copies out when asked for storedBrush's identifier.
    TextureInfo storedTip;
    std::vector<std::uint64_t> textureLookups;
    int fillRequests = 0;
    std::vector<OX_WindowPoint> fills;
};

// A port over a FakeEffect: most queries give fixed answers, and the calls the tests check are
// counted or logged in the effect.
class FakePort : public TavrinCompBrushPort {
  public:
    explicit FakePort(FakeEffect& e) : m_e(e) {}
    bool StrokePreviewImage(std::int32_t, std::int32_t, std::vector<PF_PixelFloat>&, std::int32_t&,
                            std::int32_t&, OX_Rect&) override {
        return false;
    }
    bool ViewToLayer3D(WindowToLayerMap&) override { return false; }
    bool TakeRenderCaughtUp(std::int32_t& conversionCount) override {
        conversionCount = 0;
        return false;
    }
    StrokeTime CurrentTime() override { return m_e.time; }
    // The element's clock here is the system clock, so merge timing runs on wall time; Rig sets a
    // merge time long enough for slow machines.
    double Now() override { return double(OX_GetSystemTimeAsSecondsWithMiliseconds()); }
    StrokeRasterizeBrushParams ReadBrushParams() override { return m_e.brush; }
    void ReadTool(std::int32_t& mode, std::int32_t& op) override {
        mode = m_e.drawMode, op = m_e.drawOperation;
    }
    double ParamValue(std::int32_t) override { return m_e.fillTolerance; }
    void SetParamValue(std::int32_t, double value) override { m_e.fillTolerance = value; }
    bool PointerInsideWindow() override { return true; }
    // Each call opens a new step: the first returns 1001, the second 1002, and the identity
    // follows.
    std::uint64_t MarkStrokeUndoStep() override { return m_e.identity = 1000 + ++m_e.undoSteps; }
    std::uint64_t CurrentStrokeIdentity() override { return m_e.identity; }
    void StoreStrokeValues() override { m_e.calls.push_back("store stroke values"); }
    bool InsideRender() override { return false; }
    // Records every conversion and logs the final ones in calls, so a test can see one came before
    // a grab; it never reports an error.
    int ConvertStroke(StrokeRasterizationHandler&, TavrinStrokeRenderData&, bool final) override {
        m_e.conversions.push_back(final);
        if (final) m_e.calls.push_back("final conversion");
        return 0;
    }
    bool HoldsStrokeMemory() override { return false; }
    void DisposeStrokeMem() override { ++m_e.strokeMemDisposals; }
    void ReleaseFillSource() override {}
    // Layer and composition are both 96 by 64, the same bounds CompPoint accepts.
    void LayerSize(std::int32_t& w, std::int32_t& h) override { w = 96, h = 64; }
    bool GetCompDimensions(std::int32_t& w, std::int32_t& h) override {
        w = 96, h = 64;
        return true;
    }
    bool FullResolution() override { return true; }
    // Layer coordinates equal view coordinates.
    bool ViewSetup(const OX_Rect&, StrokeViewSetup& setup) override {
        setup.viewToLayer = [](OX_PointF p) { return p; };
        return true;
    }
    bool TabletData(GraphicPenApiData&) override { return false; }
    void StrokeInProgress(bool on) override { m_e.inProgress = on; }
    void UndoDetection(bool on) override { m_e.undoTracking = on; }
    bool DataFolderEmpty() override { return m_e.folderEmpty; }
    void AskForDataFolder() override { ++m_e.folderDialogs; }
    // Passes the point through and calls it inside only for x in 0..95 and y in 0..63; the
    // eyedropper test's press at x 200 relies on the refusal.
    bool CompPoint(OX_WindowPoint w, std::int16_t& x, std::int16_t& y) override {
        x = w.x, y = w.y;
        return w.x >= 0 && w.x < 96 && w.y >= 0 && w.y < 64;
    }
    // Logged in calls as well, so its place relative to the final conversion can be checked.
    void RequestGrab(CompGrabKind kind, std::int16_t, std::int16_t, std::int32_t) override {
        m_e.grabs.push_back(kind);
        m_e.calls.push_back("grab");
    }
    void SetGrabPoint(std::int16_t x, std::int16_t y) override { m_e.grabPoint = {x, y}; }
    void SetBrushSourceKind(std::int32_t) override { m_e.calls.push_back("brush source kind"); }
    bool FixCloneOffset(OX_WindowPoint layerPoint) override {
        if (!m_e.hasCloneSource) return false;
        m_e.cloneFixedAt.push_back(layerPoint);
        return true;
    }
    void SyncToolData() override {}
    bool ToolPaletteChanged() override { return false; }
    // Records each lookup; only storedBrush's identifier succeeds, copying storedTip's pixels into
    // the given texture, and any other identifier returns false.
    bool TextureBrush(std::uint64_t identifier, TextureInfo& texture) override {
        m_e.textureLookups.push_back(identifier);
        if (identifier != m_e.storedBrush) return false;
        const TextureInfo& tip = m_e.storedTip;
        return CopyTexturePixels(&tip.Row(0)->alpha, tip.Width(), tip.Height(), texture);
    }
    std::int32_t BrushSourceKind() override { return 1; }
    TextureMemory Textures() override { return {}; }
    bool BrushCursorCurrent() override { return true; }
    void SetBrushCursor(const TextureInfo&, int, int) override {}
    void SetEyedropperCursor() override {}
    void HideCursor() override {}
    void ShowCursor() override {}
    void StoreGallerySize(float) override {}
    void ShowMessage(const char*) override {}
    void TellPanel(const char*, double) override {}
    bool GrabPointInWindow(OX_WindowPoint&) override { return false; }

    // Counts requests so the fill test can see that idle calls make them.
    void FillBufferRequest() override { ++m_e.fillRequests; }
    void Fill(OX_WindowPoint layerPoint) override { m_e.fills.push_back(layerPoint); }
    bool FillPreviewImage(OX_WindowPoint, std::vector<PF_PixelFloat>&, std::int32_t&,
                          std::int32_t&) override {
        return false;
    }
    void ReleaseFillPreview() override {}

  private:
    FakeEffect& m_e;
};

// The element under a composition root in a global data of its own, with a port record and event data as
// the port fills them. Every event runs with the tree lock held, as the port runs it.
struct Rig {
    // Wires the global data to this rig's event data, port data and lock before building the
    // element, because both the element and the root are given &global.
    Rig() {
        global.eventData = &event;
        global.portData = &data;
        global.treeLock = &treeLock;
        data.alpha = 1, data.opacity = 100, data.size = 8, data.hardness = 100;
        data.mergeTime = 30.0f;  // long enough that no press-to-release gap on a loaded machine runs it out
        // The element owns its port, which writes into this rig's effect.
        auto element = std::make_unique<TavrinCompBrush>(&global, std::make_unique<FakePort>(effect));
        brush = element.get();
        // The root takes ownership of the element; brush stays a raw pointer into it, valid until
        // Close resets root.
        root = std::make_unique<TavrinMainCompUI>(&global, std::move(element));
        global.rootElement = root.get();
        brush->SetRect({0, 0, 64, 96});
    }
    // Close may already have run; resetting an empty root again does nothing.
    ~Rig() { Close(); }
    // Destroys the whole tree, element included, even while its threads run; brush is cleared so
    // no later call reaches the freed element.
    void Close() {
        root.reset();
        global.rootElement = nullptr;
        brush = nullptr;
    }
    // Every call into the tree goes through here, holding the tree lock as the port does for each
    // event.
    template <class Call>
    void Event(Call call) {
        std::lock_guard<std::mutex> lock(treeLock);
        call();
    }
    // Each press is at window point 20,20 with exactly the given modifiers; any left from an
    // earlier press or a direct write are cleared first.
    void Press(bool ctrl = false, bool alt = false, bool shift = false) {
        event.modifiers = UIModifiers{};
        event.modifiers.commandOrControl = ctrl, event.modifiers.option = alt, event.modifiers.shift = shift;
        event.pressPoint = event.windowPoint = {20, 20};
        // The first press after construction or deactivation activates the element and points its
        // sampler at the test pointer, the system clock and a pen source without a pen, before
        // MouseDown reads the press.
        Event([this] {
            // The sampler reads a pointer of the test's own.
            if (!brush->Activated()) {
                brush->Activate();
                brush->Grabber()->SetSources(pointer, OX_GetSystemTimeAsSecondsWithMiliseconds, &pen);
            }
            brush->MouseDown();
        });
    }
    void Release() {
        Event([this] { brush->MouseUp(); });
    }
    void Idle() {
        Event([this] { brush->Idle(); });
    }
    // The pen moves across the window with the button down while both threads run.
    void Paint() {
        // Button down, then 30 moves one pixel apart to the right from 20,20, with 300
        // microseconds between them: at least 9 ms of painting.
        pointer.SetPressedMouseButtons(macos::kPrimaryButtonBit);
        // A loaded machine may not run the sampler for a while: the stroke starts once it saw the press.
        WaitForSampledButton(true);
        for (int k = 0; k < 30; ++k) {
            pointer.SetLocation({20.0f + k, 20});
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        pointer.SetPressedMouseButtons(0);
        // The sampler sees the release before the host's mouse-up arrives.
        WaitForSampledButton(false);
    }
    // Polls every millisecond until the sampler reports the wanted button state; after 30 seconds
    // it returns without failing, leaving the checks that follow to fail.
    void WaitForSampledButton(bool down) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // only a hang
        while (brush->Grabber()->ButtonDown() != down && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Taken by Event around every call into the tree; the global data points at it.
    std::mutex treeLock;
    FakeEffect effect;
    UIeventData event;
    TavrinPortData data;
    OX_UIGlobalData global;
    // The pointer the sampler reads, moved from the test thread by Paint.
    macos::PointerStandIn pointer;
    NoPenSource pen;
    // Reset by Close; had it not been, it would still be destroyed before effect, event, data and
    // global, which the element and its port refer to.
    std::unique_ptr<TavrinMainCompUI> root;
    TavrinCompBrush* brush = nullptr;
};

// With an empty data folder the press only opens the folder dialog and sets the event result to 1:
// no stroke, stroke mode or undo step follows.
TEST(TavrinCompBrush, AnEmptyDataFolderOnlyAsksForTheFolder) {
    Rig rig;
    rig.effect.folderEmpty = true;
    rig.Press();
    EXPECT_EQ(rig.effect.folderDialogs, 1);
    EXPECT_EQ(rig.event.eventResult, 1);
    EXPECT_FALSE(rig.brush->Stroke()->Open()) << "nothing else happens";
    EXPECT_EQ(rig.data.strokeMode, 0);
    EXPECT_EQ(rig.effect.undoSteps, 0);
}

// The press alone opens the stroke, with its undo step and both monitor flags set before any
// sample is painted; after the release stroke mode drops to 0, but the 30 s merge time keeps the
// stroke open.
TEST(TavrinCompBrush, AStrokePressOpensOneUndoStepAndTellsTheMonitor) {
    Rig rig;
    rig.Press();
    ASSERT_TRUE(rig.brush->Stroke()->Open());
    EXPECT_EQ(rig.effect.undoSteps, 1);
    EXPECT_TRUE(rig.effect.inProgress);
    EXPECT_TRUE(rig.effect.undoTracking);
    EXPECT_EQ(rig.data.strokeMode, 1);
    rig.Paint();
    rig.Release();
    EXPECT_TRUE(rig.brush->Stroke()->Open()) << "the merge window keeps it open";
    EXPECT_EQ(rig.data.strokeMode, 0);
}

// Alt picks the eyedropper; the first press at 20,20 lies inside the 96 by 64 composition and
// grabs, while the second, sent straight to MouseDown at 200,20, fails CompPoint and grabs
// nothing.
TEST(TavrinCompBrush, EyedropperAsksForTheBufferOnlyInsideTheComposition) {
    Rig rig;
    rig.Press(false, true, false);
    EXPECT_EQ(rig.brush->Operation(), MouseOperation::opEyedropper);
    ASSERT_EQ(rig.effect.grabs.size(), 1u);
    EXPECT_EQ(rig.effect.grabs[0], CompGrabKind::kEyedropper);
    rig.event.modifiers.option = true;
    rig.event.pressPoint = {200, 20};
    rig.Event([&] { rig.brush->MouseDown(); });
    EXPECT_EQ(rig.effect.grabs.size(), 1u) << "outside the composition nothing is asked";
}

// A press of another operation closes the open stroke first: its final conversion is made with the brush it
// was painted with, before the press asks for a composition buffer or turns the brush into the clone brush.
TEST(TavrinCompBrush, AGrabPressEndsTheOpenStrokeBeforeItsGrab) {
    // One row per grab operation: Alt is the eyedropper, Alt+Shift the clone source, Shift the
    // capture.
    struct Case {
        const char* what;
        bool alt, shift;
        CompGrabKind grab;
    };
    const Case cases[] = {
        {"eyedropper", true, false, CompGrabKind::kEyedropper},
        {"clone source", true, true, CompGrabKind::kCloneSource},
        {"capture", false, true, CompGrabKind::kCapture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        // Paints a stroke that the merge window leaves open; calls is cleared so its first entry
        // shows what the grab press did first.
        rig.Press();
        rig.Paint();
        rig.Release();
        ASSERT_TRUE(rig.brush->Stroke()->Open());
        ASSERT_TRUE(rig.effect.undoTracking);
        rig.effect.calls.clear();
        rig.Press(false, c.alt, c.shift);
        EXPECT_FALSE(rig.brush->Stroke()->Open());
        EXPECT_FALSE(rig.effect.inProgress);
        EXPECT_FALSE(rig.effect.undoTracking) << "the monitor stops watching for undo";
        ASSERT_FALSE(rig.effect.grabs.empty());
        EXPECT_EQ(rig.effect.grabs.back(), c.grab);
        ASSERT_FALSE(rig.effect.calls.empty());
        EXPECT_EQ(rig.effect.calls.front(), "final conversion");
    }
}

// Alt+Shift picks the clone source where the button goes up; the offset stays pending until a stroke press
// finds the grabbed source in the render data.
TEST(TavrinCompBrush, TheFirstStrokePressAfterTheGrabFixesTheCloneOffset) {
    // The release at 30,40 sets the grab point and leaves the offset pending; the first stroke
    // press fails FixCloneOffset with no source, the next one, with a source, fixes it at layer
    // point 11,12, and a third finds nothing pending.
    Rig rig;
    rig.Press(false, true, true);
    ASSERT_EQ(rig.effect.grabs.back(), CompGrabKind::kCloneSource);
    rig.event.windowPoint = {30, 40};
    rig.Release();
    EXPECT_EQ(rig.effect.grabPoint, (std::pair<std::int16_t, std::int16_t>{30, 40}))
        << "picked at the release";
    EXPECT_EQ(rig.data.cloneOffsetPending, 1);
    rig.Press();
    EXPECT_TRUE(rig.effect.cloneFixedAt.empty());
    EXPECT_EQ(rig.data.cloneOffsetPending, 1) << "no source grabbed yet: still pending";
    rig.Release();
    rig.effect.hasCloneSource = true;
    rig.event.layerPoint = {11, 12};
    rig.Press();
    ASSERT_EQ(rig.effect.cloneFixedAt.size(), 1u);
    EXPECT_EQ(rig.effect.cloneFixedAt[0].x, 11);
    EXPECT_EQ(rig.effect.cloneFixedAt[0].y, 12);
    EXPECT_EQ(rig.data.cloneOffsetPending, 0);
    rig.Release();
    rig.Press();
    EXPECT_EQ(rig.effect.cloneFixedAt.size(), 1u) << "fixed once";
}

// A texture brush paints with the brush store's tip; a brush the store lacks paints with the parametric one,
// and a later change of the brush values takes the tip afresh.
TEST(TavrinCompBrush, ATextureBrushTakesItsTipFromTheBrushStore) {
    // The stored tip is 6 by 3 with one opaque pixel at 2,1; the press looks up 77 once and the
    // handler's stamp takes that size and pixel. Switching to 78 looks it up again at the next
    // idle, and going back to the round brush adds no lookup, leaving two.
    Rig rig;
    rig.effect.storedBrush = 77;
    rig.effect.storedTip = TextureInfo(6, 3);
    rig.effect.storedTip.At(2, 1) = {1, 0.5f, 0.25f, 0.125f};
    rig.effect.brush.brushKind = kBrushKindTexture;
    rig.effect.brush.textureBrushUID = 77;
    rig.Press();
    ASSERT_EQ(rig.effect.textureLookups, std::vector<std::uint64_t>{77});
    const TextureInfo& stamp = rig.brush->Handler()->BrushStamp();
    ASSERT_EQ(stamp.Width(), 6) << "the stamp is the stored tip";
    ASSERT_EQ(stamp.Height(), 3);
    EXPECT_FLOAT_EQ(stamp.At(2, 1).alpha, 1.0f);
    rig.Release();
    rig.effect.brush.textureBrushUID = 78;  // not in the store
    rig.Idle();
    EXPECT_EQ(rig.effect.textureLookups.back(), 78u);
    EXPECT_NE(rig.brush->Handler()->BrushStamp().Width(), 6) << "the parametric tip";
    rig.effect.brush = RoundBrush(4);
    rig.Idle();
    EXPECT_EQ(rig.effect.textureLookups.size(), 2u) << "a plain brush asks the store for nothing";
}

TEST(TavrinCompBrush, OnlyTheStrokeCureCallClosesTheOpenStroke) {
    // A non-event call with any other selector leaves the stroke open; only kStrokeCureCall ends
    // it and clears the in-progress flag.
    Rig rig;
    rig.Press();
    rig.Paint();
    rig.Release();
    ASSERT_TRUE(rig.brush->Stroke()->Open());
    std::int32_t other = kStrokeCureCall + 1;
    rig.Event([&] { rig.brush->NonEventCall(&other); });
    EXPECT_TRUE(rig.brush->Stroke()->Open());
    std::int32_t cure = kStrokeCureCall;
    rig.Event([&] { rig.brush->NonEventCall(&cure); });
    EXPECT_FALSE(rig.brush->Stroke()->Open());
    EXPECT_FALSE(rig.effect.inProgress);
}

TEST(TavrinCompBrush, CtrlDuringAStrokeTurnsTheDragIntoAResize) {
    // Ctrl held after a stroke press switches the drag to a resize and leaves stroke mode; letting
    // go of Ctrl moves on to feather mode instead of going back to painting.
    Rig rig;
    rig.Press();
    rig.event.modifiers.commandOrControl = true;
    rig.Event([&] { rig.brush->MouseDrag(); });
    EXPECT_EQ(rig.data.strokeMode, 0);
    EXPECT_EQ(rig.data.resizeMode, 1);
    rig.event.modifiers.commandOrControl = false;
    rig.Event([&] { rig.brush->MouseDrag(); });
    EXPECT_EQ(rig.data.resizeMode, 0);
    EXPECT_EQ(rig.data.featherMode, 1) << "releasing Ctrl goes on as a hardness change";
}

TEST(TavrinCompBrush, FillToleranceFollowsTheHorizontalDragWithinItsRange) {
    // With the fill tool, Shift gives the fill tolerance, which follows the horizontal drag from
    // 50: +30 pixels gives 80, and +100 more would give 180 but stops at 100.
    Rig rig;
    rig.effect.drawMode = 4, rig.effect.drawOperation = 8;
    rig.Press(false, false, true);
    ASSERT_EQ(rig.brush->Operation(), MouseOperation::opFillTolerance);
    rig.event.previousWindowPoint = {20, 20};
    rig.event.windowPoint = {50, 20};
    rig.Event([&] { rig.brush->MouseDrag(); });
    EXPECT_DOUBLE_EQ(rig.effect.fillTolerance, 80);
    rig.event.previousWindowPoint = {50, 20};
    rig.event.windowPoint = {150, 20};
    rig.Event([&] { rig.brush->MouseDrag(); });
    EXPECT_DOUBLE_EQ(rig.effect.fillTolerance, 100);
}

// A plain press of the fill tool fills at its layer point and asks for a render; it opens no stroke. Every
// idle call steps the fill source's request, whatever the tool.
TEST(TavrinCompBrush, AFillToolPressFillsAtItsLayerPoint) {
    Rig rig;
    rig.effect.drawMode = 4, rig.effect.drawOperation = 8;
    rig.event.layerPoint = {7, 9};
    rig.Press();
    ASSERT_EQ(rig.brush->Operation(), MouseOperation::opFill);
    ASSERT_EQ(rig.effect.fills.size(), 1u);
    EXPECT_EQ(rig.effect.fills[0].x, 7);
    EXPECT_EQ(rig.effect.fills[0].y, 9);
    // The render request shows as forceRenderRequest on the event data.
    EXPECT_TRUE(rig.event.forceRenderRequest);
    EXPECT_EQ(rig.effect.undoSteps, 0) << "no stroke";
    rig.Release();
    rig.Idle();
    EXPECT_GE(rig.effect.fillRequests, 1);
    // Back on the brush tool the press is a stroke, so fills stays at one.
    rig.effect.drawMode = 1, rig.effect.drawOperation = 1;
    rig.Press();
    EXPECT_EQ(rig.effect.fills.size(), 1u) << "a brush press fills nothing";
}

TEST(TavrinCompBrush, HostUndoOfTheOpenStrokeBringsAFreshHandler) {
    // The idle sees the identity change from the step's 1001 to 1 and drops the stroke: the
    // element stays active with a handler, no conversion is added, stroke memory is disposed once
    // and undo tracking stops.
    Rig rig;
    rig.Press();
    rig.Paint();
    rig.Release();
    ASSERT_TRUE(rig.brush->Stroke()->Open());
    rig.effect.identity = 1;  // the host undid the stroke's step
    // Conversions in passing may have run while the stroke was painted on a slow machine; the drop adds none.
    const std::vector<bool> before = rig.effect.conversions;
    rig.Idle();
    EXPECT_TRUE(rig.brush->Activated());
    EXPECT_FALSE(rig.brush->Stroke()->Open());
    EXPECT_NE(rig.brush->Handler(), nullptr);
    EXPECT_EQ(rig.effect.conversions, before) << "dropped unconverted";
    EXPECT_EQ(std::count(before.begin(), before.end(), true), 0) << "no final conversion while open";
    EXPECT_EQ(rig.effect.strokeMemDisposals, 1);
    EXPECT_FALSE(rig.effect.undoTracking);
}

TEST(TavrinCompBrush, DeactivationAndDestructionWhileTheThreadsRun) {
    // Deactivating mid-stroke ends the stroke and frees the handler while the sampler may still
    // run; the next Press activates again and reattaches the sampler, and Close then destroys the
    // tree with a second stroke open, leaving both monitor flags off.
    Rig rig;
    rig.Press();
    ASSERT_TRUE(rig.brush->Stroke()->Open());
    rig.Paint();
    rig.Event([&] { rig.brush->Deactivate(); });
    EXPECT_FALSE(rig.brush->Activated());
    EXPECT_FALSE(rig.effect.inProgress);
    EXPECT_EQ(rig.brush->Handler(), nullptr);
    rig.Press();  // activates again
    ASSERT_TRUE(rig.brush->Stroke()->Open());
    rig.Paint();
    rig.Close();
    EXPECT_FALSE(rig.effect.inProgress);
    EXPECT_FALSE(rig.effect.undoTracking);
}

}  // namespace
}  // namespace tavrin
