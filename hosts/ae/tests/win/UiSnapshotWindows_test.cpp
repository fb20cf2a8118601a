// ui-snapshot in the Windows host under wine: Daubrix.dll's composition window and effect controls drawn
// with the host's GDI+ body of the drawing calls and written as PNG files, with the brush cursor the
// effect set drawn at the pointer as the desktop shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "AeHostTest.h"
#include "UiSnapshot.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/ImageFiles.h"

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

// The orange of the brush outline in an 8-bit picture's alpha, red, green, blue bytes.
int OrangePixelsAround(const aehost::HostImage& image, A_long cx, A_long cy, A_long reach) {
    int orange = 0;
    for (A_long y = cy - reach; y < cy + reach; ++y)
        for (A_long x = cx - reach; x < cx + reach; ++x) {
            const unsigned char* p =
                &image.pixels[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4];
            orange += p[1] == 255 && p[2] >= 120 && p[2] <= 135 && p[3] == 0;
        }
    return orange;
}

TEST_F(UiSnapshotWindowsTest, TheWindowsArePicturesWithTheBrushCursorAtThePointer) {
    aehost::EffectInstance* instance = ApplyDaubrixOnNewLayer(m_effect);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(aehost::WriteUiSnapshots(m_host, *m_effect, instance, m_out.string()), PF_Err_NONE);
    EXPECT_EQ(aehost::RemoveEffect(m_host, *m_effect, *instance), PF_Err_NONE);
    for (const char* name : {aehost::kCompositionSnapshot, aehost::kEffectControlsSnapshot,
                             "param_brushes.png", "param_paint_tools.png"}) {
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
    EXPECT_GT(OrangePixelsAround(composition.image, 400, 200, 50), 10) << "the brush cursor";
    EXPECT_EQ(OrangePixelsAround(composition.image, 50, 300, 40), 0);
}

}  // namespace
