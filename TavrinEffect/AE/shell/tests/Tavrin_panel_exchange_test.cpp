// The script panels and the real plug-ins in the headless host: the monitor defines the panels' globals and
// serves its blank menu command; the effect pulls the brush palette's state ("dbx_data_callback();") on a
// new context and when the panel queries it, and tells the panel the active tool. The panels' side is
// played by small scripts in the host's script engine.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AeHostTest.h"
#include "ParamPositions.h"
#include "TavrinSuiteHandler.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/ParamChanges.h"
#include "aehost/UiWindows.h"
#include "foundation/OX_Vector.h"
#include "paint/GeneralCallExtra.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinSessionBlock.h"

namespace {

using namespace tavrin;

// The brush palette as a script: it has announced itself, answers with `reply` (a script expression) and
// counts what the effect asks of it.
std::string BrushPalette(const std::string& reply) {
    return "aa_Daubrix_tool_brush_palette_initialized = true; var pulls = 0; var colorPulls = 0;"
           "var tools = [];"
           "dbx_data_callback = function() { pulls++; return " +
           reply +
           "; };"
           "dbx_setColorValueToDaubrix = function() { colorPulls++; };"
           "dbx_active_tool_callback = function(data) { tools.push(data.index + ' ' + data.name); };";
}

class PanelExchangeTest : public aehost::AeHostTest {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/daubrix_panel_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        setenv("DAUBRIX_DATA_HOME", m_folder.c_str(), 1);
        ASSERT_EQ(m_host.General().Load(aehost::PluginPath("Daubrix_monitor")), PF_Err_NONE);
        m_instance = ApplyDaubrixOnNewLayer(m_effect);
        ASSERT_NE(m_instance, nullptr);
        ASSERT_EQ(aehost::Touch(m_host, *m_effect, *m_instance), PF_Err_NONE);
    }
    void TearDown() override {
        if (m_effect != nullptr) {
            EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
        }
        m_host.General().Shutdown();
        AeHostTest::TearDown();
        std::filesystem::remove_all(m_folder);
    }

    std::string Script(const std::string& script) {
        const aehost::ScriptEngine::Result result = m_host.General().Scripts().Run(script);
        EXPECT_TRUE(result.ok) << script << ": " << result.error;
        return result.value;
    }
    bool ScriptingReady() {
        bool ready = false;
        TavrinSuiteHandler suite(m_host.Basic());
        suite.With([&](const AEGP_TavrinSuite1& table) { table.IsScriptingReady(ready); });
        return ready;
    }
    AEGP_Command PaletteCommand() {
        for (const auto& item : m_host.General().Menu())
            if (item.name == " ") return item.command;
        return 0;
    }
    // A window of the effect opened and closed again: its new context pulls the panel.
    void OpenAndClose(PF_WindowType type = PF_Window_COMP) {
        aehost::UiWindow& window = m_ui.OpenWindow(type, 200, 150);
        ASSERT_EQ(m_ui.OpenContext(*m_effect, m_instance, window), PF_Err_NONE);
        ASSERT_EQ(m_ui.CloseContext(*m_effect, m_instance, window), PF_Err_NONE);
    }
    double Param(PF_ParamIndex index) const { return m_instance->params[std::size_t(index)].value; }
    void UserSets(PF_ParamIndex index, double value) {
        ASSERT_EQ(aehost::UserChangesParam(m_host, *m_effect, *m_instance, index, value), PF_Err_NONE);
    }
    template <class F>
    void WithBlock(F&& use) {
        const PF_HandleCallbacks& handles = m_host.Utils()->handles;
        auto* global = static_cast<my_global_data*>(handles.host_lock_handle(m_effect->globalData));
        PF_InData in = m_host.MakeInData(*m_effect, m_instance);
        SequenceDataVars* block = FindSessionBlock(&in, *global);
        EXPECT_NE(block, nullptr);
        if (block != nullptr) use(*block);
        handles.host_unlock_handle(m_effect->globalData);
    }

    std::string m_folder;
    aehost::UiHost m_ui{m_host};
    aehost::EffectModule* m_effect = nullptr;
    aehost::EffectInstance* m_instance = nullptr;
};

TEST_F(PanelExchangeTest, TheMonitorDefinesTheGlobalsAndStubCallbacksOnItsFirstIdleCall) {
    EXPECT_FALSE(ScriptingReady());
    m_host.General().Idle();
    EXPECT_TRUE(ScriptingReady());
    ASSERT_NE(PaletteCommand(), 0);
    EXPECT_EQ(Script("aa_Daubrix_execute_monitor_command"), std::to_string(PaletteCommand()));
    EXPECT_EQ(Script("aa_Daubrix_monitor_initialized === true && aa_Daubrix_launch_color_picker === false"),
              "true");
    EXPECT_EQ(Script("aa_Daubrix_param_changed_by_tool_change"), "false");
    for (const char* callback : {"dbx_active_tool_callback", "dbx_data_callback", "dbx_brush_size_callback",
                                 "dbx_colorpicker_callback", "dbx_brush_refresh_callback",
                                 "dbx_brush_hardness_callback", "dbx_active_color_tool_palette_callback",
                                 "dbx_setColorValueToDaubrix", "dbx_active_color_swatches_palette_callback"})
        EXPECT_EQ(Script(std::string("typeof ") + callback), "function") << callback;
    // The stubs answer nothing, which is no reply: a new context changes nothing.
    const double size = Param(kParamSize);
    OpenAndClose();
    EXPECT_EQ(Param(kParamSize), size);
}

TEST_F(PanelExchangeTest, PanelsLoadedBeforeTheMonitorKeepTheirOwnCallbacks) {
    Script(BrushPalette("'mine'") +
           "aa_Daubrix_swatches_palette_initialized = true;"
           "dbx_active_color_swatches_palette_callback = function(c) { return 'swatches'; };");
    m_host.General().Idle();
    EXPECT_EQ(Script("dbx_data_callback()"), "mine");
    EXPECT_EQ(Script("dbx_active_color_swatches_palette_callback()"), "swatches");
    EXPECT_EQ(Script("aa_Daubrix_launch_color_picker"), "false");
    EXPECT_EQ(Script("typeof aa_Daubrix_param_changed_by_tool_change"), "undefined") << "the panel's own";
}

// Definitions that fail leave scripting not ready, and the next idle call tries again: the effect never
// calls a panel callback that nobody defined.
TEST_F(PanelExchangeTest, ScriptingIsReadyOnlyOnceTheDefinitionsRan) {
    Script(
        "Object.defineProperty(this, 'aa_Daubrix_tool_brush_palette_initialized', "
        "{get: function() { throw new Error('panel half loaded'); }, configurable: true});");
    m_host.General().Idle();
    EXPECT_FALSE(ScriptingReady());
    Script("delete aa_Daubrix_tool_brush_palette_initialized;");
    m_host.General().Idle();
    EXPECT_TRUE(ScriptingReady());
    EXPECT_EQ(Script("typeof dbx_data_callback"), "function");
}

TEST_F(PanelExchangeTest, TheBlankCommandServesTheColourPickerAndTheToolChangeReport) {
    m_host.General().Idle();
    Script(
        "var toolColors = []; var swatchColors = [];"
        "dbx_active_color_tool_palette_callback = function(c) { toolColors.push(c.join(' ')); };"
        "dbx_active_color_swatches_palette_callback = function(c) { swatchColors.push(c.join(' ')); };");
    const auto index = [&] {
        uint64_t value = 0;
        TavrinSuiteHandler suite(m_host.Basic());
        suite.With([&](const AEGP_TavrinSuite1& table) { table.GetToolPaletteDataStateIndex(value); });
        return value;
    };
    const auto causedByToolChange = [&] {
        bool caused = false;
        TavrinSuiteHandler suite(m_host.Basic());
        suite.With(
            [&](const AEGP_TavrinSuite1& table) { table.IsToolParamChangeCausedByToolChange(caused); });
        return caused;
    };
    EXPECT_EQ(index(), 0u);
    // Both asked: the colour picker wins, the tool change waits for the next command.
    Script("aa_Daubrix_launch_color_picker = true; aa_Daubrix_param_changed_by_tool_change = true;");
    m_ui.pickedColour = PF_PixelFloat{1, 0.5f, 0, 1};
    EXPECT_TRUE(m_host.General().DoCommand(PaletteCommand())) << "the command is the monitor's";
    const uint64_t first = index();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(m_ui.colourPickerTitles, std::vector<std::string>{"Color Select"});
    EXPECT_EQ(Script("toolColors.join(';') + '|' + swatchColors.join(';')"), "0.5 0 1|0.5 0 1");
    EXPECT_EQ(Script("aa_Daubrix_launch_color_picker"), "false");
    EXPECT_FALSE(causedByToolChange());
    m_host.General().DoCommand(PaletteCommand());
    EXPECT_TRUE(causedByToolChange());
    EXPECT_EQ(Script("aa_Daubrix_param_changed_by_tool_change"), "false");
    EXPECT_NE(index(), first);
    // A cancelled picker sends nothing, and the state still moves on.
    Script("aa_Daubrix_launch_color_picker = true;");
    m_ui.colourPickerCancels = true;
    const uint64_t beforeCancel = index();
    m_host.General().DoCommand(PaletteCommand());
    EXPECT_EQ(Script("toolColors.length"), "1");
    EXPECT_NE(index(), beforeCancel);
    m_host.General().DoCommand(PaletteCommand());
    EXPECT_FALSE(causedByToolChange());
}

TEST_F(PanelExchangeTest, ANewContextTakesThePanelsBrushState) {
    m_host.General().Idle();
    Script(BrushPalette(R"(JSON.stringify({Main_Opacity: 40, Main_Flow: "55.5", BrushTipShape_Size: 12.5,
        BrushTipShape_Hardness: 250, ShapeDynamics_SizeControl: "Pen Pressure", Scattering_Count: 3.9,
        ColorDynamics_TintMode: "Tint White"}))"));
    OpenAndClose();
    EXPECT_EQ(Script("pulls + ' ' + colorPulls"), "1 1");
    EXPECT_EQ(Param(kParamOpacity), 40);
    EXPECT_EQ(Param(kParamFlow), 55.5);
    EXPECT_EQ(Param(kParamSize), 12.5);
    EXPECT_EQ(Param(kParamHardness), 100) << "held to its range";
    EXPECT_EQ(Param(kParamSizeControl), 2);
    EXPECT_EQ(Param(kParamScatterCount), 3);
    EXPECT_EQ(Param(kParamTintMode), 2);
    EXPECT_EQ(Param(kParamAngleControl), 1) << "an absent key takes the reply default";
    WithBlock([](SequenceDataVars& block) {
        EXPECT_EQ(block.gallery.selectedBrushUID, 0u) << "no brush file named";
        const BrushBlock& values = block.gallery.brushParams.at(0).blocks[kBrushSlotPaint];
        EXPECT_EQ(values.size, 12.5f);
        EXPECT_EQ(values.sizeControl, 2);
        EXPECT_EQ(values.count, 3);
        EXPECT_NE(block.gallery.galleryStamp, 0u);
    });
    // A second window pulls again (the pull of a new context is forced).
    UserSets(kParamSize, 40);
    OpenAndClose();
    EXPECT_EQ(Param(kParamSize), 12.5);
    EXPECT_EQ(Script("pulls"), "2");
}

// A reply of the opacity alone (a panel without a brush tip) sets the opacity and nothing else: the brush
// the user chose stays selected and painting, no record appears, and a later change of a value still
// reaches the brush's record.
TEST_F(PanelExchangeTest, AReplyWithOnlyTheOpacityChangesNothingElse) {
    const std::string file = m_folder + "/tip.png";
    ASSERT_EQ(lodepng::encode(file, std::vector<unsigned char>(8 * 8 * 4, 255), 8, 8), 0u);
    m_host.General().Idle();
    Script(BrushPalette("JSON.stringify({Main_Filename: '" + file + "', BrushTipShape_Size: 21})"));
    OpenAndClose();
    struct Selection {
        uint64_t brush = 0, active = 0, stamp = 0;
        std::size_t records = 0;
    };
    const auto selection = [&] {
        Selection now;
        WithBlock([&](SequenceDataVars& block) {
            now = {block.gallery.selectedBrushUID, block.renderData->activeBrushUID,
                   block.gallery.galleryStamp, block.gallery.brushParams.size()};
        });
        return now;
    };
    const Selection before = selection();
    ASSERT_NE(before.brush, 0u) << "the file's brush";
    UserSets(kParamSize, 44);
    Script(BrushPalette(R"('{"Main_Opacity": "30"}')"));
    OpenAndClose();
    EXPECT_EQ(Param(kParamOpacity), 30);
    EXPECT_EQ(Param(kParamSize), 44);
    const Selection after = selection();
    EXPECT_EQ(after.brush, before.brush) << "still selected";
    EXPECT_EQ(after.active, before.brush) << "still painting";
    EXPECT_EQ(after.stamp, before.stamp) << "the gallery's state did not change";
    EXPECT_EQ(after.records, before.records) << "no record made";
    UserSets(kParamSize, 33);
    WithBlock([&](SequenceDataVars& block) {
        EXPECT_EQ(block.gallery.brushParams.at(before.brush).blocks[kBrushSlotPaint].size, 33.0f);
    });
}

TEST_F(PanelExchangeTest, NothingIsPulledBeforeTheMonitorIsReady) {
    Script(BrushPalette(R"('{"BrushTipShape_Size": 9}')"));
    OpenAndClose();
    EXPECT_EQ(Script("pulls"), "0");
    EXPECT_NE(Param(kParamSize), 9);
}

// The panel names the same brush file on every pull: the brush made of it at the first pull is selected
// again, and no further brush record appears. The file name carries a comma and parentheses, which survive
// the reply.
TEST_F(PanelExchangeTest, RepeatedPullsOfOneBrushFileSelectTheSameBrush) {
    const std::string file = m_folder + "/round, soft (2).png";
    ASSERT_EQ(lodepng::encode(file, std::vector<unsigned char>(8 * 8 * 4, 255), 8, 8), 0u);
    m_host.General().Idle();
    Script(BrushPalette("JSON.stringify({Main_Filename: '" + file + "', BrushTipShape_Size: 21})"));
    uint64_t brush = 0;
    std::size_t records = 0;
    for (int pull = 0; pull < 3; ++pull) {
        OpenAndClose();
        WithBlock([&](SequenceDataVars& block) {
            if (pull == 0) {
                brush = block.gallery.selectedBrushUID;
                records = block.gallery.brushParams.size();
            }
            ASSERT_NE(brush, 0u) << "the file's brush";
            EXPECT_EQ(block.gallery.selectedBrushUID, brush) << pull;
            EXPECT_EQ(block.renderData->activeBrushUID, brush);
            EXPECT_EQ(block.gallery.brushParams.at(brush).name, file);
            EXPECT_EQ(block.gallery.brushParams.at(brush).blocks[kBrushSlotPaint].size, 21.0f);
            EXPECT_EQ(block.gallery.brushParams.size(), records) << pull;
        });
    }
    EXPECT_EQ(Script("pulls"), "3");
}

// "Query P2S": the panel asks the effect to take its state, also when it has not changed; the effect
// first tells the panel its tool.
TEST_F(PanelExchangeTest, QueryP2STakesThePanelsStateAgainAndTellsItTheTool) {
    m_host.General().Idle();
    Script(BrushPalette(R"('{"BrushTipShape_Size": 12}')"));
    OpenAndClose();
    ASSERT_EQ(Param(kParamSize), 12);
    UserSets(kParamSize, 40);
    UserSets(kParamDrawMode, 1);
    UserSets(kParamDrawOperation, 4);
    UserSets(kParamQueryP2S, Param(kParamQueryP2S) + 1);
    EXPECT_EQ(Param(kParamSize), 12);
    m_host.General().Idle();  // the tool goes to the panel on the monitor's idle call
    EXPECT_EQ(Script("tools.join(';')"), "1 Erase");
    WithBlock([](SequenceDataVars& block) {
        EXPECT_EQ(block.renderData->brushBlockIndex, kBrushSlotEraseMatte);
        EXPECT_TRUE(block.toolPalette.checkToolPalette);
    });
}

TEST_F(PanelExchangeTest, TheBrushPaletteButtonAndToolShortcutsTellThePanelTheTool) {
    m_host.General().Idle();
    Script(BrushPalette("undefined"));
    struct Case {
        double mode;
        double operation;
        const char* told;  // what the panel has been told after the monitor's idle call
        BrushSlot slot;
    };
    const Case cases[] = {
        {1, 1, "0 Paint", kBrushSlotPaint},
        {1, 2, "2 Matte", kBrushSlotEraseMatte},
        {2, 1, "", kBrushSlotGlue},  // glue drawing has no panel tool
        {4, 8, "0 Paint", kBrushSlotPaint},
    };
    for (const Case& c : cases) {
        Script("tools = [];");
        UserSets(kParamDrawMode, c.mode);
        UserSets(kParamDrawOperation, c.operation);
        UserSets(kParamBrushPalette, 1);
        m_host.General().Idle();
        EXPECT_EQ(Script("tools.join(';')"), c.told) << c.mode << "/" << c.operation;
        WithBlock([&](SequenceDataVars& block) { EXPECT_EQ(block.renderData->brushBlockIndex, c.slot); });
    }
    // The eraser shortcut changes the tool, and the panel learns it.
    Script("tools = [];");
    aehost::UiWindow& window = m_ui.OpenWindow(PF_Window_LAYER, 200, 150);
    ASSERT_EQ(m_ui.OpenContext(*m_effect, m_instance, window), PF_Err_NONE);
    PF_EventExtra key = m_ui.MakeEvent(window, PF_Event_KEYDOWN);
    key.u.key_down.key_code = static_cast<A_long>(0xFFFF0000u | 'e');
    key.u.key_down.when = 100;
    ASSERT_EQ(m_ui.Deliver(*m_effect, m_instance, window, key), PF_Err_NONE);
    EXPECT_EQ(Param(kParamDrawOperation), 4);
    m_host.General().Idle();
    EXPECT_EQ(Script("tools.join(';')"), "1 Erase");
    ASSERT_EQ(m_ui.CloseContext(*m_effect, m_instance, window), PF_Err_NONE);
}

// The monitor asks for the count of an instance's brushes, then for the list in a vector of that size: a
// gallery that grew in between is cut at the vector's size, never written past it.
TEST_F(PanelExchangeTest, TheBrushListNeverRunsPastTheCallersVector) {
    WithBlock([](SequenceDataVars& block) {
        for (uint64_t uid : {5u, 9u, 11u}) block.gallery.brushParams[uid].uid = uid;
    });
    A_long count = 0;
    GeneralCallExtra countCall{kGeneralCallBrushCount, &count};
    ASSERT_EQ(Call(*m_effect, PF_Cmd_COMPLETELY_GENERAL, m_instance, &countCall), PF_Err_NONE);
    ASSERT_GE(count, 3);
    constexpr uint64_t kUntouched = 0xDEADBEEF;
    std::vector<uint64_t> memory(std::size_t(count) + 1, kUntouched);
    OX_Vector<uint64_t> list;
    list.items = memory.data();
    list.size = list.count = list.capacity = 2;
    GeneralCallExtra listCall{kGeneralCallBrushList, &list};
    ASSERT_EQ(Call(*m_effect, PF_Cmd_COMPLETELY_GENERAL, m_instance, &listCall), PF_Err_NONE);
    list.items = nullptr;
    list.size = list.count = list.capacity = 0;
    EXPECT_NE(memory[0], kUntouched);
    EXPECT_LT(memory[0], memory[1]) << "ascending";
    for (std::size_t i = 2; i < memory.size(); ++i) EXPECT_EQ(memory[i], kUntouched) << i;
}

}  // namespace
