// ui-snapshot in the Windows host under wine: Daubrix.dll's composition window and effect controls drawn
// with the host's GDI+ body of the drawing calls and written as PNG files, with the brush cursor the
// effect set drawn at the pointer as the desktop shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "AeHostTest.h"
#include "ScenarioRun.h"
#include "UiSnapshot.h"
#include "UiSnapshotPictures.h"
#include "aehost/DesktopSession.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/ImageFiles.h"
#include "aehost/SessionTimeline.h"

namespace {

class UiSnapshotWindowsTest : public aehost::AeHostTest {
  protected:
    void TearDown() override {
        if (m_effect != nullptr) {
            EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
        }
        AeHostTest::TearDown();
        std::filesystem::remove_all(m_out);
    }
    aehost::EffectModule* m_effect = nullptr;
    const std::filesystem::path m_out = std::filesystem::temp_directory_path() /
                                        ("daubrix_ui_snapshot_" + std::to_string(std::random_device()()));
};

TEST_F(UiSnapshotWindowsTest, TheWindowsArePicturesWithTheBrushCursorAtThePointer) {
    aehost::EffectInstance* instance = ApplyDaubrixOnNewLayer(m_effect);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(aehost::WriteUiSnapshots(m_host, *m_effect, instance, m_out.string()), PF_Err_NONE);
    EXPECT_EQ(aehost::RemoveEffect(m_host, *m_effect, *instance), PF_Err_NONE);
    for (const char* name : {aehost::kCompositionSnapshot, "param_brushes.png", aehost::kPaintToolsSnapshot,
                             aehost::kGlimmetPaintToolsSnapshot}) {
        const aehost::ImageReadResult picture = aehost::ReadImageFile((m_out / name).string());
        EXPECT_EQ(picture.error, "") << name;
        EXPECT_GT(picture.image.width, 0) << name;
    }
    const aehost::ImageReadResult composition =
        aehost::ReadImageFile((m_out / aehost::kCompositionSnapshot).string());
    ASSERT_EQ(composition.error, "");
    ASSERT_EQ(composition.image.type, AEGP_WorldType_8);
    // The pointer rests over the layer at (400, 200): the brush cursor's orange outline is round it, and
    // nowhere near the window's far corner.
    EXPECT_GT(OrangeAround(composition.image, 400, 200, 50), 10) << "the brush cursor";
    EXPECT_EQ(OrangeAround(composition.image, 50, 300, 40), 0);
    // The build laid the tool icons in Resources beside Daubrix.dll: no tool button is an empty one.
    ExpectEveryToolButtonShowsItsIcon(m_out);
}

// The stroke pictures as daubrix-host.exe makes them: the monitor loaded first, a data root, a desktop
// and a clock of their own, the effect applied on the dressed layer.
TEST_F(UiSnapshotWindowsTest, TheOpenStrokesPreviewAndTheBrushCursorOverTheLayer) {
    aehost::DesktopSession desktop;
    aehost::SessionTimeline timeline;
    aehost::ScratchFolder scratch("daubrix_ui_snapshot_");
    const std::string dataFolder = aehost::UseDataRoot(scratch.Path());
    ASSERT_EQ(m_host.General().Load(aehost::PluginPath("Daubrix_monitor")), PF_Err_NONE);
    m_effect = &LoadDaubrix();
    ASSERT_EQ(Call(*m_effect, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    ASSERT_EQ(Call(*m_effect, PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    aehost::Project& project = m_host.GetProject();
    aehost::Layer& layer = project.AddLayer(project.AddComp("comp"), &project.AddFootage("footage"));
    aehost::DressSnapshotLayer(m_host, layer, scratch.Path());
    aehost::EffectInstance* instance = nullptr;
    ASSERT_EQ(aehost::ApplyEffect(m_host, *m_effect, layer, &instance), PF_Err_NONE);
    std::filesystem::create_directories(m_out);
    EXPECT_NO_THROW(
        aehost::WriteStrokeSnapshots(m_host, *m_effect, *instance, timeline, dataFolder, m_out.string()));
    EXPECT_EQ(aehost::RemoveEffect(m_host, *m_effect, *instance), PF_Err_NONE);
    EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
    m_effect = nullptr;
    m_host.General().Shutdown();
    ExpectStrokeOverLayer(ReadPicture(m_out / aehost::kStrokePreviewSnapshot));
    ExpectBrushCursorAtRest(ReadPicture(m_out / aehost::kBrushCursorSnapshot));
    ExpectStrokePicturesShowToolIcons(m_out);
}

}  // namespace
