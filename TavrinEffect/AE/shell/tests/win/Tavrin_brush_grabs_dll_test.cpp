// The Windows tree's brush gallery, capture as paint and new texture brush, through the headless host with
// the monitor: a texture brush of the monitor's brush store is listed in Daubrix.dll's gallery with its own
// tip as the entry's picture; a grabbed composition becomes the frame's paint in the monitor's frame store,
// or a new brush written as a PNG into the brush palette's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "StrokeHostFixture.h"
#include "TavrinEntityStore.h"
#include "aehost/ParamChanges.h"
#include "aehost/UiWindows.h"
#include "foundation/OXLD_Utilities.h"
#include "shell/TavrinCompGrab.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/Tavrin_global_access.h"

namespace {

using namespace tavrin;

class BrushGrabsDllTest : public StrokeHostTest {
  protected:
    aehost::UiHost m_ui{m_host};
};

TEST_F(BrushGrabsDllTest, ATextureEntryShowsItsBrushsTip) {
    ListHalfWhiteTipInGallery();
    if (HasFatalFailure()) return;
    aehost::UiWindow& gallery = m_ui.OpenWindow(PF_Window_EFFECT, 300, 80);
    gallery.effectParam = kParamBrushes;
    gallery.currentTime = kStrokeFrame5;
    ASSERT_EQ(m_ui.OpenContext(*m_effect, m_instance, gallery), PF_Err_NONE);
    ASSERT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, gallery, PF_Event_DRAW), PF_Err_NONE);
    EXPECT_TRUE(WindowWhiteAt(gallery, 100, 45)) << "the tip's opaque half";
    EXPECT_FALSE(WindowWhiteAt(gallery, 130, 45)) << "its clear half: the entry's grey";
    EXPECT_EQ(m_ui.CloseContext(*m_effect, m_instance, gallery), PF_Err_NONE);
}

// The grabbed composition (opaque red, the layer's size, the layer at its origin) is keyed as the frame's
// paint: a red sample for every layer pixel.
TEST_F(BrushGrabsDllTest, CaptureAsPaintKeysTheGrabbedPixels) {
    aehost::Worlds& worlds = m_host.GetWorlds();
    PF_EffectWorld* world = worlds.NewHostWorld(AEGP_WorldType_32, kWidth, kHeight, true);
    ASSERT_NE(world, nullptr);
    for (A_long y = 0; y < kHeight; ++y)
        for (A_long x = 0; x < kWidth; ++x)
            reinterpret_cast<PF_PixelFloat*>(static_cast<char*>(world->data) + world->rowbytes * y)[x] = {
                1, 1, 0, 0};
    m_key.block->grabPointX = m_key.block->grabPointY = 0;
    CopyBufferIntoFramePaintBuffer(&m_in, *m_key.block, *world);
    worlds.ReleaseWorld(world);
    const uint64_t uid = EntityAt(kStrokeFrame5);
    ASSERT_NE(uid, 0u) << "a paint keyframe at the frame";
    auto* frame =
        static_cast<TavrinFramePaintData*>(RenderDataOf(m_key)->framePaintInfo->store->FindByUID(uid));
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->sampleCount, kWidth * kHeight);
    EXPECT_FLOAT_EQ(frame->samples[kWidth * kHeight - 1].red, 1.0f);
    EXPECT_FLOAT_EQ(frame->samples[kWidth * kHeight - 1].green, 0.0f);
}

// The square of the brush's size around the grab point straddles the composition's red and blue halves;
// the folder's name is not ASCII, so the file goes through the wide functions.
TEST_F(BrushGrabsDllTest, ANewTextureBrushIsWrittenAsAPngAndBecomesTheActiveBrush) {
    const std::string brushes = m_folder + "/brushes \xC3\xA9";
    std::filesystem::create_directories(std::filesystem::u8path(brushes));
    std::string literal = brushes;  // forward slashes only: no escapes in the script's string
    std::replace(literal.begin(), literal.end(), '\\', '/');
    m_host.General().Idle();  // scripting is ready
    ASSERT_TRUE(m_host.General()
                    .Scripts()
                    .Run("app = {settings: {haveSetting: function() { return true; },"
                         "getSetting: function() { return '" +
                         literal + "'; }}};")
                    .ok);
    aehost::Worlds& worlds = m_host.GetWorlds();
    PF_EffectWorld* world = worlds.NewHostWorld(AEGP_WorldType_32, kWidth, kHeight, true);
    ASSERT_NE(world, nullptr);
    for (A_long y = 0; y < kHeight; ++y)
        for (A_long x = 0; x < kWidth; ++x)
            reinterpret_cast<PF_PixelFloat*>(static_cast<char*>(world->data) + world->rowbytes * y)[x] =
                x < kWidth / 2 ? PF_PixelFloat{1, 1, 0, 0} : PF_PixelFloat{1, 0, 0, 1};
    m_key.block->grabTextureSize = 8;
    m_key.block->grabPointX = kWidth / 2;
    m_key.block->grabPointY = 10;
    MakeNewTextureFromBuffer(&m_in, *m_key.block, *world);
    worlds.ReleaseWorld(world);
    const uint64_t uid = RenderDataOf(m_key)->activeBrushUID;
    ASSERT_NE(uid, 0u) << "the new brush is the active brush";
    EXPECT_EQ(m_key.block->gallery.selectedBrushUID, uid);
    ExpectRedToBluePngBrush(brushes + "/" + std::to_string(uid) + ".png");
}

}  // namespace
