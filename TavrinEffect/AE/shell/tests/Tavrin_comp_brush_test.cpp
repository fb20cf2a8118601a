// Strokes painted in a composition window of the headless host, through the real Daubrix.so with the
// monitor: the pointer is the system pointer the brush's sampler polls, the events are the host's. Each
// stroke is one undo step "Daubrix Stroke" and lands as a paint keyframe at its start frame; the merge
// window keeps a stroke open across presses until a rule closes it; a host undo drops an open stroke.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "StrokeHostFixture.h"
#include "StrokePaintProbe.h"
#include "TavrinEntityStore.h"
#include "TavrinSuiteHandler.h"
#include "aehost/DesktopSession.h"
#include "aehost/ParamChanges.h"
#include "aehost/StrokePlayback.h"
#include "aehost/UiWindows.h"
#include "macos/Pointer.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/TavrinStrokeFrames.h"
#include "shell/Tavrin_global_access.h"

namespace {

using namespace std::chrono_literals;
using namespace tavrin;

constexpr A_Time kFrame6{6, 24};
constexpr double kFullRender = 2;
constexpr double kFastPreview = 1;
// The layer is shown away from the toolbox in the window's top left corner.
constexpr PF_Point kLayerOrigin{80, 60};

class CompBrushTest : public StrokeHostTest {
  public:
    void SetUp() override {
        StrokeHostTest::SetUp();
        if (HasFatalFailure()) return;
        // The instance's data folder, as the user chooses it (without one a press only asks for it).
        TavrinRenderData& renderData = *RenderDataOf(m_key);
        std::snprintf(renderData.cachePath, sizeof renderData.cachePath, "%s", m_folder.c_str());
        m_window = &m_ui.OpenWindow(PF_Window_COMP, 200, 150);
        m_window->origin = kLayerOrigin;
        m_window->currentTime = kStrokeFrame5;
        m_window->layerWidth = kWidth;
        m_window->layerHeight = kHeight;
        ASSERT_EQ(m_ui.OpenContext(*m_effect, m_instance, *m_window), PF_Err_NONE);
    }
    void TearDown() override {
        macos::SetSystemPressedMouseButtons(0);
        if (m_window != nullptr) EXPECT_EQ(m_ui.CloseContext(*m_effect, m_instance, *m_window), PF_Err_NONE);
        StrokeHostTest::TearDown();
    }
    void SetParam(PF_ParamIndex index, double value) {
        ASSERT_EQ(aehost::UserChangesParam(m_host, *m_effect, *m_instance, index, value), PF_Err_NONE);
    }
    PF_Err Deliver(PF_EventExtra& extra, PF_Point point) {
        m_window->mouse = point;
        return m_ui.Deliver(*m_effect, m_instance, *m_window, extra);
    }
    // A press along the points as the host plays it (the system pointer at pace, then the click, drags
    // and release), 10 ms between points, so that a loaded machine still starts the brush's sampler inside
    // the press; `modifiers` are the desktop's modifier flags.
    void Stroke(const std::vector<PF_Point>& points, uint64_t modifiers = 0) {
        aehost::PlayedStroke stroke;
        double timeMs = 0;
        for (const PF_Point& p : points) {
            stroke.samples.push_back({float(p.h), float(p.v), timeMs, macos::kPrimaryButtonBit, modifiers});
            timeMs += 10;  // the player itself rests at the press point before moving
        }
        stroke.samples.push_back({float(points.back().h), float(points.back().v), timeMs + 2, 0, modifiers});
        aehost::WindowStrokeTarget target(m_ui, *m_effect, m_instance, *m_window);
        aehost::StrokePlayback player(target);
        ASSERT_EQ(player.Play(stroke), PF_Err_NONE);
    }
    // A stroke across the layer at layer row y, from x 8 to 40.
    void Line(A_long y, uint64_t modifiers = 0) {
        std::vector<PF_Point> points;
        for (A_long x = 8; x <= 40; x += 8) points.push_back({kLayerOrigin.h + x, kLayerOrigin.v + y});
        Stroke(points, modifiers);
    }
    void Idle() {
        EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_IDLE), PF_Err_NONE);
    }

    aehost::DesktopSession m_session;  // a system pointer of this test's own
    aehost::UiHost m_ui{m_host};
    aehost::UiWindow* m_window = nullptr;
};

TEST_F(CompBrushTest, AStrokePressIsOneUndoStepAndAPaintKeyframeWithSamples) {
    SetParam(kParamPaintMode, kFullRender);
    Line(16);
    EXPECT_FALSE(Painting()) << "Full Render ends the stroke at the release";
    EXPECT_EQ(StrokeSteps(), 1);
    const uint64_t uid = EntityAt(kStrokeFrame5);
    ASSERT_NE(uid, 0u) << "a paint keyframe at the stroke's start frame";
    const FramePaintProbe probe = ProbeFramePaint(m_key, uid);
    ASSERT_TRUE(probe.found);
    EXPECT_GT(probe.sampleCount, 20) << "a stroke 32 pixels long";
    ASSERT_TRUE(probe.fileDecodes) << "its data file";
    EXPECT_EQ(probe.fileSampleCount, probe.sampleCount);
}

// A second stroke whose bounds hold the first one, without touching it, leaves the first one's paint as
// it was: the closed stroke's converted samples are not merged again with the next stroke. The second
// stroke runs round three sides in small steps, so that a sample a loaded machine's sampler skips cuts a
// corner by little and never crosses the probed point.
TEST_F(CompBrushTest, TheNextStrokeDoesNotMergeTheLastOneAgain) {
    SetParam(kParamPaintMode, kFullRender);
    SetParam(kParamSize, 6);
    SetParam(kParamOpacity, 40);
    Line(16);
    const FramePaintProbe first = ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), 24, 16);
    ASSERT_TRUE(first.found);
    ASSERT_GT(first.coverageAtPoint, 0);
    std::vector<PF_Point> round;
    for (A_long x = 4; x <= 44; x += 4) round.push_back({kLayerOrigin.h + x, kLayerOrigin.v + 6});
    for (A_long y = 9; y <= 27; y += 3) round.push_back({kLayerOrigin.h + 44, kLayerOrigin.v + y});
    for (A_long x = 40; x >= 4; x -= 4) round.push_back({kLayerOrigin.h + x, kLayerOrigin.v + 27});
    Stroke(round);
    const FramePaintProbe both = ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), 24, 16);
    ASSERT_TRUE(both.found);
    EXPECT_GT(both.coverageSum, first.coverageSum) << "the second stroke painted";
    EXPECT_FLOAT_EQ(both.coverageAtPoint, first.coverageAtPoint);
    EXPECT_EQ(StrokeSteps(), 2);
}

// What a press does by its modifiers, through the host's events: only the plain press paints; the
// eyedropper and the clone source leave their composition-buffer grab pending in the session block.
TEST_F(CompBrushTest, ModifiersChooseWhatAPressDoes) {
    struct Case {
        const char* what;
        uint64_t modifiers;  // the desktop's modifier flags
        int strokeSteps;
        uint8_t SequenceDataVars::*pendingGrab;  // null: none
    };
    const Case cases[] = {
        {"plain: a stroke", 0, 1, nullptr},
        {"Alt: eyedropper", macos::kOptionKeyFlag, 0, &SequenceDataVars::grabEyedropper},
        {"Shift: capture", macos::kShiftKeyFlag, 0, &SequenceDataVars::grabCaptureFrame},
        // Last: the window then waits for the clone grab and takes no press until it is served.
        {"Alt+Shift: clone source", macos::kOptionKeyFlag | macos::kShiftKeyFlag, 0,
         &SequenceDataVars::grabCloneSource},
    };
    SetParam(kParamPaintMode, kFullRender);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SequenceDataVars& block = *m_key.block;
        block.grabEyedropper = block.grabCloneSource = block.grabCaptureFrame = 0;
        const int before = StrokeSteps();
        Line(16, c.modifiers);
        EXPECT_EQ(StrokeSteps() - before, c.strokeSteps);
        if (c.pendingGrab != nullptr) EXPECT_EQ(block.*c.pendingGrab, 1);
    }
}

// A picked clone source is served by the composition-buffer grab (played here by putting a source in the
// render data, as the grab would); the next stroke press then fixes the offset from the pick point, which
// the release of the pick set, to the press point in layer pixels.
TEST_F(CompBrushTest, TheFirstStrokeAfterACloneGrabFixesTheCloneOffset) {
    SetParam(kParamPaintMode, kFullRender);
    SequenceDataVars& block = *m_key.block;
    TavrinRenderData& renderData = *RenderDataOf(m_key);
    Stroke({{kLayerOrigin.h + 10, kLayerOrigin.v + 10}, {kLayerOrigin.h + 30, kLayerOrigin.v + 20}},
           macos::kOptionKeyFlag | macos::kShiftKeyFlag);
    ASSERT_EQ(block.grabCloneSource, 1);
    EXPECT_EQ(renderData.brushKind, 3) << "the clone brush";
    const PackedPoint16 pick{block.grabPointX, block.grabPointY};
    block.grabCloneSource = 0;
    renderData.cloneSource = std::make_unique<CloneSourceInfo>();
    renderData.cloneSource->clonePickPoint = pick;
    Line(16);
    EXPECT_EQ(renderData.cloneSource->clonePickPoint, pick);
    EXPECT_EQ(renderData.cloneSource->cloneOffset, (PackedPoint16{int16_t(8 - pick.x), int16_t(16 - pick.y)}))
        << "the press at layer pixel (8, 16)";
    EXPECT_EQ(StrokeSteps(), 1);
    renderData.cloneSource->cloneOffset = {};
    Line(20);
    EXPECT_EQ(renderData.cloneSource->cloneOffset, (PackedPoint16{0, 0})) << "fixed once per pick";
}

// A texture brush's tip comes from the brush store, which keeps only that brush afterwards; the stroke
// paints with it.
TEST_F(CompBrushTest, ATextureBrushStrokeKeepsOnlyItsBrushInTheStore) {
    SetParam(kParamPaintMode, kFullRender);
    Line(8);  // the block's first event selects the gallery's brush
    TavrinBrushStore* store = nullptr;
    {
        LockedGlobalData global(&m_in);
        ASSERT_NE(global.Get(), nullptr);
        store = global.Get()->brushStore;
    }
    ASSERT_NE(store, nullptr) << "the monitor's brush store";
    const auto makeBrush = [&](int32_t side) {
        auto* brush = static_cast<TavrinBrushData*>(store->NewItem());
        EXPECT_NE(brush, nullptr);
        brush->texture.basicSuite = m_host.Basic();
        EXPECT_TRUE(brush->texture.Create(side, side));
        for (int32_t p = 0; p < side * side; ++p) brush->texture.Pixels()[p * 4] = 1.0f;  // opaque black
        brush->loaded = 1;
        store->Add(brush);
        return brush;
    };
    TavrinBrushData* other = makeBrush(4);
    TavrinBrushData* used = makeBrush(9);
    ASSERT_EQ(store->Entities().size(), 2u);
    TavrinRenderData& renderData = *RenderDataOf(m_key);
    renderData.brushKind = 2;
    renderData.activeBrushUID = used->identifier;
    const int before = StrokeSteps();
    Line(16);
    EXPECT_EQ(store->Entities(), std::vector<TavrinEntityData*>{used}) << "the other brush went";
    (void)other;
    EXPECT_EQ(StrokeSteps() - before, 1);
    const FramePaintProbe probe = ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), 24, 16);
    ASSERT_TRUE(probe.found);
    EXPECT_GT(probe.coverageAtPoint, 0) << "the stroke painted";
}

// A Frame-mode stroke on a frame with a fill keys a new fill entity, a copy of that fill, beside its new
// frame paint; on a frame without a fill the fill stream gets an empty keyframe there.
TEST_F(CompBrushTest, AFrameStrokeCopiesTheFrameFillOrKeysAnEmptyOne) {
    SetParam(kParamPaintMode, kFullRender);
    const auto fillKeyAt = [&](const A_Time& time) {
        for (const aehost::Keyframe& key : m_instance->params[kParamFillKeyframes].keyframes)
            if (aehost::CompareTimes(key.time, time) == 0) return true;
        return false;
    };
    ASSERT_FALSE(fillKeyAt(kStrokeFrame5));
    Line(16);
    EXPECT_NE(EntityAt(kStrokeFrame5), 0u);
    EXPECT_TRUE(fillKeyAt(kStrokeFrame5)) << "an empty fill keyframe at the stroke's frame";
    EXPECT_EQ(EntityAt(kStrokeFrame5, kParamFillKeyframes), 0u);

    TavrinEntityData* fill = CreateNewFrameWithOldFrameData(m_key, kFrame6, kParamFillKeyframes);
    ASSERT_NE(fill, nullptr);
    const uint64_t oldFill = fill->identifier;
    ASSERT_EQ(EntityAt(kFrame6, kParamFillKeyframes), oldFill);
    m_window->currentTime = kFrame6;
    Line(16);
    EXPECT_NE(EntityAt(kFrame6), 0u) << "the new frame paint";
    EXPECT_NE(EntityAt(kFrame6), EntityAt(kStrokeFrame5));
    const uint64_t newFill = EntityAt(kFrame6, kParamFillKeyframes);
    EXPECT_NE(newFill, 0u);
    EXPECT_NE(newFill, oldFill) << "a new fill entity, copied from the old one";
    TavrinEntityStore& fills = *RenderDataOf(m_key)->fillInfo->store;
    EXPECT_NE(fills.FindInStoreByUID(newFill), nullptr);
    EXPECT_NE(fills.FindInStoreByUID(oldFill), nullptr) << "the old fill stays for undo";
    m_window->currentTime = kStrokeFrame5;
}

// "Effect reset" forces one re-read of the tool palette on the brush's idle call and is unchecked again.
TEST_F(CompBrushTest, EffectResetIsTakenOnTheIdleCallAndUnchecked) {
    Line(16);  // the brush is active
    SetParam(kParamEffectReset, 1);
    ASSERT_EQ(m_instance->params[kParamEffectReset].value, 1);
    Idle();
    EXPECT_EQ(m_instance->params[kParamEffectReset].value, 0);
    EXPECT_FALSE(m_key.block->toolPalette.forceReread) << "the forced re-read has run";
    EXPECT_EQ(m_key.block->toolPalette.lastSeenIndex, 0u) << "the monitor's palette index";
}

// The brush palette's state changes: the brush's idle call pulls it. Picking a brush (a reply naming a
// file) leaves the fill tool, unless the panel changed because of a tool change; a reply already applied
// is not applied again until "Effect reset".
TEST_F(CompBrushTest, APaletteChangePullsThePanelAndPickingABrushLeavesTheFillTool) {
    Line(16);                 // the brush is active
    m_host.General().Idle();  // the monitor's first idle call: scripting is ready
    AEGP_Command palette = 0;
    for (const auto& item : m_host.General().Menu())
        if (item.name == " ") palette = item.command;
    ASSERT_NE(palette, 0);
    const auto panel = [&](const std::string& script) {
        const aehost::ScriptEngine::Result result = m_host.General().Scripts().Run(script);
        ASSERT_TRUE(result.ok) << result.error;
    };
    const auto answer = [&](int size) {
        panel(
            "aa_Daubrix_tool_brush_palette_initialized = true; dbx_data_callback = function() { return "
            "'{\"Main_Filename\": \"/brushes/tip.png\", \"BrushTipShape_Size\": " +
            std::to_string(size) + "}'; };");
    };
    const auto paletteChanged = [&] {
        m_host.General().DoCommand(palette);
        Idle();
    };
    answer(7);
    SetParam(kParamDrawMode, 4);
    SetParam(kParamDrawOperation, 8);
    panel("aa_Daubrix_param_changed_by_tool_change = true;");
    paletteChanged();
    EXPECT_EQ(m_instance->params[kParamSize].value, 7);
    EXPECT_EQ(m_instance->params[kParamDrawMode].value, 4) << "a tool change keeps the fill tool";
    answer(8);
    paletteChanged();
    EXPECT_EQ(m_instance->params[kParamSize].value, 8);
    EXPECT_EQ(m_instance->params[kParamDrawMode].value, 1) << "a picked brush leaves the fill tool";
    EXPECT_EQ(m_instance->params[kParamDrawOperation].value, 1);
    SetParam(kParamSize, 40);
    paletteChanged();
    EXPECT_EQ(m_instance->params[kParamSize].value, 40) << "the same reply again";
    SetParam(kParamEffectReset, 1);
    Idle();
    EXPECT_EQ(m_instance->params[kParamSize].value, 8) << "after Effect reset";
}

// Each instance remembers the reply it applied itself: a reply that another instance took already still
// reaches this one when its palette changes.
TEST_F(CompBrushTest, AReplyAnotherInstanceTookStillReachesThisOne) {
    Line(16);  // the brush is active
    m_host.General().Idle();
    aehost::Project& project = m_host.GetProject();
    aehost::Layer& otherLayer = project.AddLayer(*m_layer->comp, &project.AddFootage("other"));
    aehost::EffectInstance* other = nullptr;
    ASSERT_EQ(aehost::ApplyEffect(m_host, *m_effect, otherLayer, &other), PF_Err_NONE);
    const aehost::ScriptEngine::Result panel = m_host.General().Scripts().Run(
        "aa_Daubrix_tool_brush_palette_initialized = true;"
        "dbx_data_callback = function() { return '{\"BrushTipShape_Size\": 9}'; };");
    ASSERT_TRUE(panel.ok) << panel.error;
    ASSERT_EQ(aehost::UserChangesParam(m_host, *m_effect, *other, kParamQueryP2S, 1), PF_Err_NONE);
    EXPECT_EQ(other->params[kParamSize].value, 9) << "the other instance took the reply";
    AEGP_Command palette = 0;
    for (const auto& item : m_host.General().Menu())
        if (item.name == " ") palette = item.command;
    m_host.General().DoCommand(palette);
    Idle();
    EXPECT_EQ(m_instance->params[kParamSize].value, 9);
}

TEST_F(CompBrushTest, MergeWindowRules) {
    struct Case {
        const char* what;
        double paintMode;
        double mergeTime;
        void (*between)(CompBrushTest&);  // after the first release, before the second press
        int steps;                        // "Daubrix Stroke" groups after the second press
    };
    const Case cases[] = {
        {"Full Render: every release ends", kFullRender, 5, [](CompBrushTest&) {}, 2},
        {"merge time 0: every release ends", kFastPreview, 0, [](CompBrushTest&) {}, 2},
        {"second press inside the merge time continues", kFastPreview, 5, [](CompBrushTest& t) { t.Idle(); },
         1},
        {"time change ends it", kFastPreview, 5,
         [](CompBrushTest& t) {
             t.m_window->currentTime = kFrame6;
             t.Idle();
             t.m_window->currentTime = kStrokeFrame5;
         },
         2},
        {"brush change ends it", kFastPreview, 5,
         [](CompBrushTest& t) {
             t.SetParam(kParamSize, 21);
             t.Idle();
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetParam(kParamPaintMode, c.paintMode);
        SetParam(kParamStrokeMergeTime, c.mergeTime);
        const int before = StrokeSteps();
        Line(10);
        c.between(*this);
        Line(20);
        EXPECT_EQ(StrokeSteps() - before, c.steps);
        // Close what is open for the next case.
        SetParam(kParamStrokeMergeTime, 0);
        Idle();
        EXPECT_FALSE(Painting());
    }
    EXPECT_NE(EntityAt(kStrokeFrame5), 0u);
}

TEST_F(CompBrushTest, HostUndoOfAnOpenMergedStrokeDropsItAndTheBrushPaintsOn) {
    SetParam(kParamPaintMode, kFastPreview);
    SetParam(kParamStrokeMergeTime, 5);
    Line(16);
    ASSERT_TRUE(Painting()) << "open in the merge window";
    ASSERT_EQ(EntityAt(kStrokeFrame5), 0u);
    ASSERT_TRUE(m_host.ProjectApi().Undo()) << "the stroke's undo step";
    Idle();
    EXPECT_FALSE(Painting());
    EXPECT_EQ(EntityAt(kStrokeFrame5), 0u) << "dropped without conversion";
    SetParam(kParamStrokeMergeTime, 0);
    Line(20);
    EXPECT_NE(EntityAt(kStrokeFrame5), 0u) << "a fresh handler paints the next stroke";
}

// The host's activation changes reach no element; closing the window under an open stroke whose threads
// still sample a held button stops them before anything they use goes (run under the sanitizers).
TEST_F(CompBrushTest, ClosingTheWindowDuringAnOpenStrokeFreesNothingInUse) {
    SetParam(kParamPaintMode, kFastPreview);
    SetParam(kParamStrokeMergeTime, 5);
    Line(16);
    ASSERT_TRUE(Painting());
    EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DEACTIVATE), PF_Err_NONE);
    EXPECT_TRUE(Painting()) << "deactivation leaves the stroke to its merge window";
    macos::SetSystemPointerLocation({float(kLayerOrigin.h + 20), float(kLayerOrigin.v + 20)});
    macos::SetSystemPressedMouseButtons(macos::kPrimaryButtonBit);
    PF_EventExtra press = m_ui.MakeEvent(*m_window, PF_Event_DO_CLICK);
    press.u.do_click.screen_point = {kLayerOrigin.h + 20, kLayerOrigin.v + 20};
    ASSERT_EQ(Deliver(press, press.u.do_click.screen_point), PF_Err_NONE);
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(m_ui.CloseContext(*m_effect, m_instance, *m_window), PF_Err_NONE);
    m_window = nullptr;
    macos::SetSystemPressedMouseButtons(0);
    EXPECT_FALSE(Painting());
    EXPECT_EQ(EntityAt(kStrokeFrame5), 0u) << "an open stroke closes only inside a host call";
}

}  // namespace
