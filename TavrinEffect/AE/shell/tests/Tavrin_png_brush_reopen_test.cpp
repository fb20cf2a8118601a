// A PNG brush the panel names lives in memory only; the project keeps its record. A project saved with one
// and reopened by a fresh host (new loads of the monitor and of Daubrix.so) reads the tip again from its
// file: the gallery shows it and strokes paint with it. A file gone by then takes the brush out of the
// gallery, and the user is told.
#include <lodepng.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CompWindowFixture.h"
#include "aehost/ProjectFile.h"
#include "shell/Tavrin_png_brushes.h"

namespace {

using namespace tavrin;

constexpr int32_t kTipSide = 40;

// The tip: opaque white on its left half, clear on its right half.
std::vector<unsigned char> HalfWhiteTip() {
    std::vector<unsigned char> rgba(std::size_t(kTipSide) * kTipSide * 4, 0);
    for (int32_t y = 0; y < kTipSide; ++y)
        std::fill_n(rgba.begin() + std::ptrdiff_t(y) * kTipSide * 4, kTipSide / 2 * 4, 255);
    return rgba;
}

// The brush palette names the tip's file with the values that show it whole (size 40, hard, round).
std::string PaletteNaming(const std::string& tip) {
    return "aa_Daubrix_tool_brush_palette_initialized = true; dbx_data_callback = function() { return "
           "JSON.stringify({Main_Filename: '" +
           tip +
           "', BrushTipShape_Size: 40, BrushTipShape_Hardness: 100, BrushTipShape_Roundness: 100}); };"
           "dbx_setColorValueToDaubrix = function() {};";
}

// The selected brush of the instance when it is a brush file's, else 0.
uint64_t SelectedFileBrush(aehost::AeHost& host, aehost::EffectModule& effect,
                           aehost::EffectInstance* instance) {
    PF_InData in = host.MakeInData(effect, instance);
    LockedGlobalData global(&in);
    const SequenceDataVars* block = global.Get() != nullptr ? FindSessionBlock(&in, *global.Get()) : nullptr;
    if (block == nullptr) return 0;
    const auto gallery = LockGallery(*block);
    const auto record = block->gallery.brushParams.find(block->gallery.selectedBrushUID);
    if (record == block->gallery.brushParams.end() || record->second.source != kBrushSourceFile) return 0;
    return record->first;
}

// The session before the restart: the monitor and Daubrix.so on a new layer; a composition window's new
// context pulls the palette, whose brush becomes the selected one; the project is saved; the host quits.
// Returns the identifier of that brush (0 when something failed).
uint64_t SaveProjectWithPngBrush(const std::string& tip, const std::string& path) {
    const SessionForTest session;  // its pen server and pointer are its own, as the fixture's are
    aehost::AeHost host;
    EXPECT_EQ(host.General().Load(aehost::PluginPath("Daubrix_monitor")), PF_Err_NONE);
    aehost::EffectModule& effect = host.LoadEffect(aehost::PluginPath(aehost::kDaubrixPluginName));
    aehost::EffectCall call;
    EXPECT_EQ(host.Call(effect, PF_Cmd_GLOBAL_SETUP, call), PF_Err_NONE);
    EXPECT_EQ(host.Call(effect, PF_Cmd_PARAMS_SETUP, call), PF_Err_NONE);
    aehost::Project& project = host.GetProject();
    aehost::EffectInstance* instance = nullptr;
    EXPECT_EQ(
        aehost::ApplyEffect(
            host, effect, project.AddLayer(project.AddComp("comp"), &project.AddFootage("plate")), &instance),
        PF_Err_NONE);
    uint64_t brush = 0;
    if (instance != nullptr && aehost::Touch(host, effect, *instance) == PF_Err_NONE) {
        host.General().Idle();  // scripting is ready
        EXPECT_TRUE(host.General().Scripts().Run(PaletteNaming(tip)).ok);
        aehost::UiHost ui{host};
        aehost::UiWindow& window = ui.OpenWindow(PF_Window_COMP, 200, 150);
        EXPECT_EQ(ui.OpenContext(effect, instance, window), PF_Err_NONE);
        EXPECT_EQ(ui.CloseContext(effect, instance, window), PF_Err_NONE);
        brush = SelectedFileBrush(host, effect, instance);
        std::string error;
        EXPECT_EQ(aehost::SaveProject(host, effect, path, error), PF_Err_NONE) << error;
    }
    EXPECT_EQ(aehost::UnloadEffect(host, effect), PF_Err_NONE);
    host.General().Shutdown();
    for (const std::string& leak : host.Leaks()) ADD_FAILURE() << leak;
    return brush;
}

// The restart: the saved project reopened in this test's fresh host, its tip file kept or removed first.
class ReopenedPngBrushTest : public CompWindowTest {
  public:
    static void SetUpTestSuite() {
        char folder[] = "/tmp/daubrix_png_reopen_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        s_folder = folder;
        setenv("DAUBRIX_DATA_HOME", folder, 1);
        s_tip = s_folder + "/half white (tip).png";
        s_project = s_folder + "/with png brush.dbxproj";
        ASSERT_EQ(lodepng::encode(s_tip, HalfWhiteTip(), kTipSide, kTipSide), 0u);
        s_brush = SaveProjectWithPngBrush(s_tip, s_project);
        ASSERT_NE(s_brush, 0u) << "the panel's file made the selected brush";
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_folder); }

  protected:
    explicit ReopenedPngBrushTest(bool keepTip = true, bool tipWorldFails = false)
        : m_keepTip(keepTip), m_tipWorldFails(tipWorldFails) {}

    aehost::EffectInstance* PlaceInstance() override {
        if (m_keepTip)
            EXPECT_EQ(lodepng::encode(s_tip, HalfWhiteTip(), kTipSide, kTipSide), 0u);
        else
            std::filesystem::remove(s_tip);
        m_effect = &LoadDaubrix();
        EXPECT_EQ(Call(*m_effect, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        EXPECT_EQ(Call(*m_effect, PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
        std::string error;
        if (m_tipWorldFails) m_host.GetWorlds().FailNthPluginWorld(1);
        EXPECT_EQ(aehost::OpenProject(m_host, *m_effect, s_project, error), PF_Err_NONE) << error;
        m_host.GetWorlds().FailNthPluginWorld(0);
        const std::vector<aehost::EffectInstance*> instances = aehost::InstancesOf(m_host, *m_effect);
        if (instances.size() != 1) return nullptr;
        m_layer = instances.front()->layer;
        return instances.front();
    }
    // The brush gallery of the effect controls, drawn: its second entry (the first after the colour
    // brush) covers 90..139 and shows the 40-pixel tip scaled to 46 pixels from 92.
    aehost::UiWindow& DrawnGallery() {
        aehost::UiWindow& gallery = m_ui.OpenWindow(PF_Window_EFFECT, 220, 80);
        gallery.effectParam = kParamBrushes;
        gallery.effectArea = PF_EA_CONTROL;
        EXPECT_EQ(m_ui.OpenContext(*m_effect, m_instance, gallery), PF_Err_NONE);
        EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, gallery, PF_Event_DRAW), PF_Err_NONE);
        return gallery;
    }
    // The messages that a brush left the gallery.
    long BrushFileAlerts() const {
        const std::vector<std::string> alerts = m_host.Alerts();
        return std::count_if(alerts.begin(), alerts.end(), [](const std::string& alert) {
            return alert.rfind(kBrushFileGoneMessage, 0) == 0;
        });
    }
    void CloseGallery(aehost::UiWindow& gallery) {
        EXPECT_EQ(m_ui.CloseContext(*m_effect, m_instance, gallery), PF_Err_NONE);
    }

    static std::string s_folder, s_tip, s_project;
    static uint64_t s_brush;
    const bool m_keepTip;
    const bool m_tipWorldFails;
};

std::string ReopenedPngBrushTest::s_folder, ReopenedPngBrushTest::s_tip, ReopenedPngBrushTest::s_project;
uint64_t ReopenedPngBrushTest::s_brush = 0;

class ReopenedWithoutTheTipFileTest : public ReopenedPngBrushTest {
  protected:
    ReopenedWithoutTheTipFileTest() : ReopenedPngBrushTest(false) {}
};

// The tip's world could not be made when the project was reopened: the record stays, without its brush.
class ReopenedWithoutAWorldForTheTipTest : public ReopenedPngBrushTest {
  protected:
    ReopenedWithoutAWorldForTheTipTest() : ReopenedPngBrushTest(true, true) {}
};

TEST_F(ReopenedPngBrushTest, TheGalleryShowsTheBrushAndAStrokePaintsWithItsTip) {
    EXPECT_EQ(BrushFileAlerts(), 0) << "the file was read again";
    {
        const auto gallery = LockGallery(*m_key.block);
        EXPECT_EQ(m_key.block->gallery.selectedBrushUID, s_brush) << "still the selected brush";
        EXPECT_EQ(m_key.block->gallery.brushParams.count(s_brush), 1u);
    }
    aehost::UiWindow& gallery = DrawnGallery();
    EXPECT_TRUE(WindowWhiteAt(gallery, 100, 45)) << "the tip's opaque half";
    EXPECT_FALSE(WindowWhiteAt(gallery, 130, 45)) << "its clear half: the entry's grey";
    CloseGallery(gallery);
    SetParam(kParamPaintMode, kFullRender);
    SetParam(kParamSize, 16);
    ExpectAStrokeDownPaintsLeftOfItOnly({10, 22});
    EXPECT_EQ(RenderDataOf(m_key)->activeBrushUID, s_brush);
}

TEST_F(ReopenedWithoutTheTipFileTest, TheBrushLeavesTheGalleryWithAMessage) {
    EXPECT_EQ(BrushFileAlerts(), 1) << "one message";
    const std::vector<std::string> alerts = m_host.Alerts();
    EXPECT_NE(std::find(alerts.begin(), alerts.end(), kBrushFileGoneMessage + s_tip), alerts.end())
        << "naming the file";
    {
        const auto gallery = LockGallery(*m_key.block);
        EXPECT_EQ(m_key.block->gallery.brushParams.count(s_brush), 0u) << "the record is dropped";
        EXPECT_EQ(m_key.block->gallery.selectedBrushUID, 0u) << "the colour brush is selected";
    }
    aehost::UiWindow& gallery = DrawnGallery();
    EXPECT_FALSE(WindowWhiteAt(gallery, 100, 45)) << "no second entry";
    CloseGallery(gallery);
    SetParam(kParamPaintMode, kFullRender);
    Line(16);
    EXPECT_NE(EntityAt(kStrokeFrame5), 0u) << "the colour brush paints";
}

// The panel naming the file of a record whose brush the store lacks reads the file again under the record's
// identifier, instead of selecting a brush that is not there.
TEST_F(ReopenedWithoutAWorldForTheTipTest, APanelNamingTheFileReadsItAgain) {
    EXPECT_EQ(BrushFileAlerts(), 0) << "a missing world is no missing file";
    ASSERT_EQ(m_key.block->gallery.brushParams.count(s_brush), 1u) << "the record stays";
    ASSERT_EQ(BrushStore()->FindInStoreByUID(s_brush), nullptr) << "without its brush";
    const std::size_t records = m_key.block->gallery.brushParams.size();
    MonitorIdle();  // scripting is ready
    Script(PaletteNaming(s_tip));
    SetParam(kParamQueryP2S, ParamNow(kParamQueryP2S) + 1);
    EXPECT_EQ(m_key.block->gallery.selectedBrushUID, s_brush) << "the same brush";
    EXPECT_NE(BrushStore()->FindInStoreByUID(s_brush), nullptr) << "read again";
    EXPECT_EQ(m_key.block->gallery.brushParams.size(), records) << "no second brush of the file";
}

}  // namespace
