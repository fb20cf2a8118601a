// The effect's user-interface selectors through the headless host: the real Daubrix.so receives custom-UI
// events in composition and effect-controls windows, parameter changes and parameter-UI updates.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "AeHostTest.h"
#include "ParamPositions.h"
#include "ae/AEGP_SuiteHandler.h"
#include "aehost/DesktopSession.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/ParamChanges.h"
#include "aehost/ParamUtils.h"
#include "aehost/SessionTimeline.h"
#include "aehost/UiWindows.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinSessionBlock.h"

namespace {

using namespace tavrin;

// A character key as the host reports it: negative, the character in the low 16 bits.
A_long CharKey(char c) {
    return static_cast<A_long>(0xFFFF0000u | static_cast<unsigned char>(c));
}

// The stream-editing calls of the host that the effect's user interface makes on every event.
bool HostEditsStreams(aehost::AeHost& host) {
    AEGP_SuiteHandler suites(host.Basic());
    try {
        return suites.Get<AEGP_LayerSuite13>().AEGP_GetLayerObjectType != nullptr &&
               suites.Get<AEGP_StreamSuite7>().AEGP_SetStreamValue != nullptr &&
               suites.Get<AEGP_DynamicStreamSuite5>().AEGP_SetDynamicStreamFlag != nullptr &&
               suites.Get<AEGP_KeyframeSuite4>().AEGP_GetKeyframeInterpolation != nullptr;
    } catch (int) {
        return false;
    }
}

class EventTest : public aehost::AeHostTest {
  protected:
    void SetUp() override {
        if (!HostEditsStreams(m_host)) GTEST_SKIP() << "the headless host does not edit streams yet";
        m_effect = &LoadDaubrix();
        ASSERT_EQ(Call(*m_effect, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        ASSERT_EQ(Call(*m_effect, PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
        aehost::Comp& comp = m_host.GetProject().AddComp("comp");
        aehost::Layer& layer = m_host.GetProject().AddLayer(comp, &m_host.GetProject().AddFootage("footage"));
        ASSERT_EQ(aehost::ApplyEffect(m_host, *m_effect, layer, &m_instance), PF_Err_NONE);
    }
    void TearDown() override {
        if (m_effect == nullptr) return AeHostTest::TearDown();
        for (aehost::UiWindow* window : m_open) m_ui.CloseContext(*m_effect, m_instance, *window);
        EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
        AeHostTest::TearDown();
    }

    aehost::UiWindow& Open(PF_WindowType type, PF_ParamIndex effectParam = 0) {
        aehost::UiWindow& window = m_ui.OpenWindow(type, 200, 150);
        window.effectParam = effectParam;
        EXPECT_EQ(m_ui.OpenContext(*m_effect, m_instance, window), PF_Err_NONE);
        m_open.push_back(&window);
        return window;
    }
    void Close(aehost::UiWindow& window) {
        EXPECT_EQ(m_ui.CloseContext(*m_effect, m_instance, window), PF_Err_NONE);
        std::erase(m_open, &window);
    }
    // A key press with the host's time stamp `when`; answers the event record as the effect left it.
    PF_EventExtra Key(aehost::UiWindow& window, char c, A_u_long when, PF_Modifiers modifiers = PF_Mod_NONE) {
        PF_EventExtra extra = m_ui.MakeEvent(window, PF_Event_KEYDOWN);
        extra.u.key_down.key_code = CharKey(c);
        extra.u.key_down.when = when;
        extra.u.key_down.modifiers = modifiers;
        EXPECT_EQ(m_ui.Deliver(*m_effect, m_instance, window, extra), PF_Err_NONE);
        return extra;
    }
    double Param(PF_ParamIndex index) const {
        return m_instance->params[static_cast<std::size_t>(index)].value;
    }
    void SetParam(PF_ParamIndex index, double value) {
        m_instance->params[static_cast<std::size_t>(index)].value = value;
    }
    // The global data and the instance's session block, as the effect keeps them.
    template <class F>
    void WithEffectState(F&& use) {
        const PF_HandleCallbacks& handles = m_host.Utils()->handles;
        auto* global = static_cast<my_global_data*>(handles.host_lock_handle(m_effect->globalData));
        PF_InData in = m_host.MakeInData(*m_effect, m_instance);
        use(*global, FindSessionBlock(&in, *global));
        handles.host_unlock_handle(m_effect->globalData);
    }

    aehost::UiHost m_ui{m_host};
    aehost::EffectModule* m_effect = nullptr;
    aehost::EffectInstance* m_instance = nullptr;
    std::vector<aehost::UiWindow*> m_open;
};

TEST_F(EventTest, FirstEventWritesTheSelectedBrushIntoTheParametersOnce) {
    SetParam(kParamSize, 0);
    SetParam(kParamMinimumCount, 0);
    aehost::UiWindow& window = Open(PF_Window_COMP);
    EXPECT_EQ(Param(kParamSize), 30);  // the default record's size
    EXPECT_EQ(Param(kParamHardness), 66);
    EXPECT_EQ(Param(kParamMinimumCount), 1);  // an integer field
    WithEffectState([](my_global_data&, SequenceDataVars* block) {
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->brushParamsWritten, 1);
        EXPECT_EQ(block->gallery.brushParams.count(block->gallery.selectedBrushUID), 1u);
        EXPECT_EQ(block->renderData->brushChanged, 1);
        EXPECT_EQ(block->pendingCloneGrab, 0);  // a field of its own
    });
    SetParam(kParamSize, 55);
    ASSERT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, window, PF_Event_IDLE), PF_Err_NONE);
    EXPECT_EQ(Param(kParamSize), 55);
}

TEST_F(EventTest, ToolShortcutsSetOperationAndModeAndRepeatsOnlyClaimTheKey) {
    aehost::UiWindow& window = Open(PF_Window_LAYER);
    SetParam(kParamDrawOperation, 2);
    SetParam(kParamDrawMode, 2);
    PF_EventExtra first = Key(window, 'f', 100);
    EXPECT_EQ(Param(kParamDrawOperation), 8);
    EXPECT_EQ(Param(kParamDrawMode), 4);
    EXPECT_EQ(first.evt_out_flags & PF_EO_HANDLED_EVENT, PF_EO_HANDLED_EVENT);
    SetParam(kParamDrawOperation, 2);
    PF_EventExtra repeat = Key(window, 'f', 100);  // the same host event: auto-repeat
    EXPECT_EQ(Param(kParamDrawOperation), 2);
    EXPECT_EQ(repeat.evt_out_flags & PF_EO_HANDLED_EVENT, PF_EO_HANDLED_EVENT);
    Key(window, 'b', 101);
    EXPECT_EQ(Param(kParamDrawOperation), 1);
    EXPECT_EQ(Param(kParamDrawMode), 1);
}

TEST_F(EventTest, KeysWithoutAShortcutAreLeftToTheHost) {
    aehost::UiWindow& window = Open(PF_Window_COMP);
    SetParam(kParamDrawOperation, 2);
    for (auto [key, modifiers] : {std::pair{'x', PF_Mod_NONE}, std::pair{'b', PF_Mod_SHIFT_KEY},
                                  std::pair{'B', PF_Mod_NONE}, std::pair{'s', PF_Mod_NONE}}) {
        PF_EventExtra extra = Key(window, key, 200 + key, modifiers);
        EXPECT_EQ(extra.evt_out_flags & PF_EO_HANDLED_EVENT, 0) << key;
    }
    EXPECT_EQ(Param(kParamDrawOperation), 2);
}

TEST_F(EventTest, ShortcutsNeedACompositionPort) {
    aehost::UiWindow& controls = Open(PF_Window_EFFECT, kParamBrushes);
    SetParam(kParamDrawOperation, 2);
    PF_EventExtra extra = Key(controls, 'b', 300);
    EXPECT_EQ(Param(kParamDrawOperation), 2);
    EXPECT_EQ(extra.evt_out_flags & PF_EO_HANDLED_EVENT, 0);
}

TEST_F(EventTest, OnionToggleSwitchesToFastPreviewFirst) {
    aehost::UiWindow& window = Open(PF_Window_COMP);
    SetParam(kParamPaintMode, 2);
    SetParam(kParamOnionEnable, 0);
    Key(window, 't', 400);
    EXPECT_EQ(Param(kParamPaintMode), 1);
    EXPECT_EQ(Param(kParamOnionEnable), 1);
}

TEST_F(EventTest, ClosingTheCompositionWindowForgetsItsPort) {
    aehost::UiWindow& window = Open(PF_Window_COMP);
    ASSERT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, window, PF_Event_IDLE), PF_Err_NONE);
    WithEffectState([](my_global_data&, SequenceDataVars* block) { EXPECT_NE(block->compPort, nullptr); });
    Close(window);
    WithEffectState([](my_global_data&, SequenceDataVars* block) { EXPECT_EQ(block->compPort, nullptr); });
}

TEST_F(EventTest, FrameLocationWidgetKeepsTheDefaultFolderUnlessItHasOne) {
    const std::string chosen = std::string(DAUBRIX_SOURCE_DIR);
    WithEffectState([](my_global_data& global, SequenceDataVars* block) {
        global.defaultCachePath = "/some/folder";
        block->renderData->cachePath[0] = '\0';
    });
    aehost::UiWindow& widget = Open(PF_Window_EFFECT, kParamFrameLocation);
    WithEffectState([&](my_global_data& global, SequenceDataVars* block) {
        EXPECT_EQ(global.defaultCachePath, "/some/folder");  // an instance without a folder changes nothing
        std::snprintf(block->renderData->cachePath, sizeof block->renderData->cachePath, "%s",
                      chosen.c_str());
    });
    ASSERT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, widget, PF_Event_DRAW), PF_Err_NONE);
    WithEffectState(
        [&](my_global_data& global, SequenceDataVars*) { EXPECT_EQ(global.defaultCachePath, chosen); });
}

TEST_F(EventTest, PanelButtonsRunTheirScripts) {
    aehost::ScriptEngine& scripts = m_host.General().Scripts();
    ASSERT_TRUE(
        scripts
            .Run("var opened = []; var app = {findMenuCommandId: function(n) { opened.push(n); return 7; },"
                 " executeCommand: function(c) { opened.push(c); }};")
            .ok);
    for (PF_ParamIndex button : {kParamBrushPalette, kParamSwatchesPalette, kParamLayerSelector}) {
        m_instance->params[static_cast<std::size_t>(button)].def.flags |= PF_ParamFlag_SUPERVISE;
        EXPECT_EQ(aehost::UserChangesParam(m_host, *m_effect, *m_instance, button, 1), PF_Err_NONE);
    }
    EXPECT_EQ(scripts.Run("opened.join('|')").value,
              "Daubrix Brush Palette.jsxbin|7|Daubrix Swatches Palette.jsxbin|7|Daubrix Selector.jsxbin|7");
}

TEST_F(EventTest, SwitchingTheOnionSkinOnLeavesFullRender) {
    SetParam(kParamPaintMode, 2);
    m_instance->params[kParamOnionEnable].def.flags |= PF_ParamFlag_SUPERVISE;
    EXPECT_EQ(aehost::UserChangesParam(m_host, *m_effect, *m_instance, kParamOnionEnable, 1), PF_Err_NONE);
    EXPECT_EQ(Param(kParamPaintMode), 1);
}

TEST_F(EventTest, ParameterUiUpdateTakesChangedBrushValuesIntoTheRecord) {
    aehost::UiWindow& window = Open(PF_Window_COMP);  // the first event writes the record's values
    const int dirtyBefore = m_ui.projectDirtied;
    EXPECT_EQ(aehost::Touch(m_host, *m_effect, *m_instance), PF_Err_NONE);
    EXPECT_EQ(m_ui.projectDirtied, dirtyBefore);  // nothing changed
    SetParam(kParamHardness, 12);
    EXPECT_EQ(aehost::Touch(m_host, *m_effect, *m_instance), PF_Err_NONE);
    EXPECT_EQ(m_ui.projectDirtied, dirtyBefore + 1);
    WithEffectState([](my_global_data&, SequenceDataVars* block) {
        const auto& record = block->gallery.brushParams.at(block->gallery.selectedBrushUID);
        EXPECT_FLOAT_EQ(record.blocks[kBrushSlotPaint].hardness, 12.0f);
    });
    (void)window;
}

// The value of the hidden cache parameter: a new one makes the host drop the instance's cached frames.
// The session's clock plays a timeline, so that the supervisors' check budget is never spent by a loaded
// machine's pauses: each check runs to the end of the keys.
class CacheParamTest : public EventTest {
  protected:
    std::vector<uint8_t> CacheValue() {
        PF_Handle value = m_instance->params[kParamFrameCacheMesser].def.u.arb_d.value;
        if (value == nullptr) return {};
        const PF_HandleCallbacks& handles = m_host.Utils()->handles;
        const auto* bytes = static_cast<const uint8_t*>(handles.host_lock_handle(value));
        std::vector<uint8_t> copy(bytes, bytes + handles.host_get_handle_size(value));
        handles.host_unlock_handle(value);
        return copy;
    }
    // An idle call after the supervisors' pause on the timeline.
    void IdleLater(aehost::UiWindow& window) {
        m_timeline.Advance(kSupervisorPauseMs);
        ASSERT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, window, PF_Event_IDLE), PF_Err_NONE);
    }
    std::vector<aehost::Keyframe>& PaintKeys() { return m_instance->params[kParamPaintKeyframes].keyframes; }

    static constexpr double kSupervisorPauseMs = 120;
    aehost::DesktopSession m_session;  // a clock of this test's own
    aehost::SessionTimeline m_timeline;
};

TEST_F(CacheParamTest, PaintKeyframesChangedOutsideMakeTheHostDropCachedFrames) {
    aehost::UiWindow& window = Open(PF_Window_COMP);
    PaintKeys().push_back({{0, 24}, 0});
    PaintKeys().push_back({{10, 24}, 0});
    IdleLater(window);  // the first look at a stream with keys
    std::vector<uint8_t> seen = CacheValue();
    IdleLater(window);
    EXPECT_EQ(CacheValue(), seen) << "nothing changed";
    PaintKeys()[1].time.value = 12;  // moved in the timeline
    IdleLater(window);
    EXPECT_NE(CacheValue(), seen);
    seen = CacheValue();
    PaintKeys().pop_back();  // deleted
    IdleLater(window);
    EXPECT_NE(CacheValue(), seen);
}

TEST_F(CacheParamTest, RefreshShortcutDropsCachedFramesAndAsksForARender) {
    WithEffectState([](my_global_data& global, SequenceDataVars*) {
        global.shortcuts.GetFromText(R"([{"type":"refresh","key":"r"}])");
    });
    aehost::UiWindow& window = Open(PF_Window_COMP);
    const std::vector<uint8_t> before = CacheValue();
    PF_EventExtra extra = Key(window, 'r', 500);
    EXPECT_NE(CacheValue(), before);
    EXPECT_EQ(extra.evt_out_flags & PF_EO_HANDLED_EVENT, PF_EO_HANDLED_EVENT);
}

bool Hidden(const aehost::EffectInstance& instance, PF_ParamIndex index) {
    return (instance.params[static_cast<std::size_t>(index)].flags & AEGP_DynStreamFlag_HIDDEN) != 0;
}

TEST_F(EventTest, ParameterUiUpdateHidesTheBrushParametersUnlessThePreferenceShowsThem) {
    for (bool show : {false, true}) {
        WithEffectState(
            [show](my_global_data& global, SequenceDataVars*) { global.hideBrushParams = !show; });
        for (auto& stream : m_instance->params) stream.flags &= ~AEGP_DynStreamFlag_HIDDEN;
        EXPECT_EQ(aehost::Touch(m_host, *m_effect, *m_instance), PF_Err_NONE);
        for (PF_ParamIndex index = 12; index <= 64; ++index) {
            EXPECT_EQ(Hidden(*m_instance, index), !show && index != kParamDynamicsGroupEnd)
                << index << " " << show;
        }
        // The tool galleries stand in for the two popups, always.
        EXPECT_TRUE(Hidden(*m_instance, kParamDrawMode));
        EXPECT_TRUE(Hidden(*m_instance, kParamDrawOperation));
        EXPECT_FALSE(Hidden(*m_instance, kParamBrushGroupEnd));
        EXPECT_FALSE(Hidden(*m_instance, kParamPaintOnTransparent));
    }
}

TEST_F(EventTest, FullRenderDisablesTheMergeTimeAndSwitchesTheOnionSkinOff) {
    const auto disabled = [&] {
        return (m_instance->params[kParamStrokeMergeTime].def.ui_flags & PF_PUI_DISABLED) != 0;
    };
    SetParam(kParamPaintMode, 2);
    SetParam(kParamOnionEnable, 1);
    EXPECT_EQ(aehost::Touch(m_host, *m_effect, *m_instance), PF_Err_NONE);
    EXPECT_TRUE(disabled());
    EXPECT_EQ(Param(kParamOnionEnable), 0);
    SetParam(kParamPaintMode, 1);
    SetParam(kParamOnionEnable, 1);
    EXPECT_EQ(aehost::Touch(m_host, *m_effect, *m_instance), PF_Err_NONE);
    EXPECT_FALSE(disabled());
    EXPECT_EQ(Param(kParamOnionEnable), 1);
}

TEST_F(EventTest, PaintOnTransparentIsHiddenOnAnAdjustmentLayerOnly) {
    for (bool adjustment : {true, false, true}) {
        m_instance->layer->adjustment = adjustment;
        EXPECT_EQ(aehost::Touch(m_host, *m_effect, *m_instance), PF_Err_NONE);
        EXPECT_EQ(Hidden(*m_instance, kParamPaintOnTransparent), adjustment);
    }
}

}  // namespace

namespace {

using UiUpdates = std::vector<aehost::ParamUtils::ParamUiUpdate>;

// The multiprocessing warning is shown, its twirl closed and opened again through the host's parameter
// utilities on the definition the host passed, and the host redraws and renders; without multiprocessing
// it is hidden and nothing is updated. A host that passes no values gets the warning shown only.
TEST_F(EventTest, ParameterUiUpdateShowsTheMultiprocessingWarningOpened) {
    m_host.SetSpecVersion(13, 8);
    const PF_ParamFlags defined = m_instance->params[kParamError].def.flags;
    const A_long redrawAndRender = PF_OutFlag_REFRESH_UI | PF_OutFlag_FORCE_RERENDER;
    struct Case {
        const char* preference;
        bool withValues;
        bool shown;
        std::size_t updates;
    };
    const Case cases[] = {{"1", true, true, 2}, {"0", true, false, 0}, {"1", false, true, 0}};
    for (const Case& c : cases) {
        m_host.App().SetPreference("MP - CS5 - 4", "MP - Enable", c.preference);
        m_host.GetParamUtils().ClearUpdates();
        aehost::CurrentParams values(*m_instance);
        aehost::EffectCall call;
        if (c.withValues) call.params = values.Pointers();
        ASSERT_EQ(m_host.Call(*m_effect, PF_Cmd_UPDATE_PARAMS_UI, call, m_instance), PF_Err_NONE);
        EXPECT_EQ(Hidden(*m_instance, kParamError), !c.shown) << c.preference << c.withValues;
        EXPECT_EQ(call.out.out_flags & redrawAndRender, c.shown ? redrawAndRender : 0);
        // "Stroke Merge Time" has its look set on every update; the warning's updates are the others.
        UiUpdates updates = m_host.GetParamUtils().Updates();
        std::erase_if(updates, [](const auto& update) { return update.index == kParamStrokeMergeTime; });
        ASSERT_EQ(updates.size(), c.updates);
        if (c.updates == 0) continue;
        EXPECT_EQ(updates[0].flags, defined | PF_ParamFlag_COLLAPSE_TWIRLY);
        EXPECT_EQ(updates[1].flags, defined & ~PF_ParamFlag_COLLAPSE_TWIRLY);
        for (const auto& update : updates) {
            EXPECT_EQ(update.instance, m_instance);
            EXPECT_EQ(update.index, kParamError);
        }
    }
}

// Holds the render data's state mutex shared on a thread of its own, as a render does, until released.
class RenderOnAnotherThread {
  public:
    explicit RenderOnAnotherThread(TavrinRenderData& renderData)
        : m_thread([&renderData, this] {
              std::shared_lock<std::shared_mutex> state(renderData.stateMutex);
              m_id.set_value(std::this_thread::get_id());
              m_release.get_future().wait();
          }) {
        m_threadId = m_id.get_future().get();
    }
    ~RenderOnAnotherThread() {
        m_release.set_value();
        m_thread.join();
    }
    std::thread::id Id() const { return m_threadId; }

  private:
    std::promise<std::thread::id> m_id;
    std::promise<void> m_release;
    std::thread::id m_threadId;
    std::thread m_thread;
};

// The composition window's idle call never waits behind a render of the instance: in Fast Preview it is
// left unhandled while a render runs, and whenever the render lock is held by a render of this thread.
TEST_F(EventTest, IdleIsLeftToTheHostWhileARenderRunsOrHoldsTheLockOnThisThread) {
    aehost::UiWindow& window = Open(PF_Window_COMP);
    SetParam(kParamPaintMode, 1);
    const auto idleHandled = [&] {
        PF_EventExtra extra = m_ui.MakeEvent(window, PF_Event_IDLE);
        EXPECT_EQ(m_ui.Deliver(*m_effect, m_instance, window, extra), PF_Err_NONE);
        return (extra.evt_out_flags & PF_EO_HANDLED_EVENT) != 0;
    };
    TavrinRenderData* renderData = nullptr;
    WithEffectState([&](my_global_data&, SequenceDataVars* block) {
        ASSERT_NE(block, nullptr);
        renderData = block->renderData;
    });
    ASSERT_NE(renderData, nullptr);
    EXPECT_TRUE(idleHandled());
    {
        ScopedRenderBusy busy(*renderData);
        EXPECT_FALSE(idleHandled());
    }
    EXPECT_TRUE(idleHandled());
    {
        RenderOnAnotherThread render(*renderData);
        EXPECT_TRUE(idleHandled()) << "a render of another thread does not hold the UI back";
        // A render of this thread holds the lock shared, as the other one does: the probe tells them apart
        // without trying the lock.
        ScopedStateRead state(*renderData);
        EXPECT_FALSE(idleHandled());
    }
    EXPECT_TRUE(idleHandled()) << "a lock let go counts no more";
}

}  // namespace
