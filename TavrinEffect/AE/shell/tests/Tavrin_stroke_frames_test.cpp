// The new entities of a stroke's keyframe through the headless host, the real Daubrix.so and the monitor's
// stores: a copy of the paint the keyframe names, a new keyframe naming it, and nothing overwritten when
// the named paint cannot be read.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "FramePaintGrab.h"
#include "StrokeHostFixture.h"
#include "TavrinEntityStore.h"
#include "ae/AEGP_SuiteHandler.h"
#include "shell/TavrinStreamAccess.h"
#include "shell/TavrinStrokeFrames.h"

namespace {

using tavrin::kParamFillKeyframes;
using tavrin::kParamPaintKeyframes;

class StrokeFramesTest : public StrokeHostTest {
  protected:
    TavrinEntityStore& Store() { return *RenderDataOf(m_key)->framePaintInfo->store; }
};

const A_Time kFrame5 = kStrokeFrame5;

TEST_F(StrokeFramesTest, FrameWithoutPaintGetsAnEmptyEntityOfTheLayerSize) {
    auto* fresh = static_cast<TavrinFramePaintData*>(
        CreateNewFrameWithOldFrameData(m_key, kFrame5, kParamPaintKeyframes));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(EntityAt(kFrame5), fresh->identifier);
    EXPECT_EQ(Store().FindInStoreByUID(fresh->identifier), fresh) << "listed";
    EXPECT_EQ(fresh->width, kWidth);
    EXPECT_EQ(fresh->height, kHeight);
    EXPECT_EQ(fresh->sampleCount, 0);
}

TEST_F(StrokeFramesTest, PaintedFrameIsCopiedIntoANewEntity) {
    auto* first = static_cast<TavrinFramePaintData*>(
        CreateNewFrameWithOldFrameData(m_key, kFrame5, kParamPaintKeyframes));
    ASSERT_NE(first, nullptr);
    first->sampleCount = 2;
    tavrin::ReallocateRasterEntity(*first, [this](TavrinEntityData* e, int32_t size) {
        TavrinRasterEntityDataAllocateStorage(e, m_host.Basic(), size);
    });
    first->samples[0].red = 0.25f;
    first->samples[1].x = 3;
    auto* second = static_cast<TavrinFramePaintData*>(
        CreateNewFrameWithOldFrameData(m_key, kFrame5, kParamPaintKeyframes));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->identifier, first->identifier);
    EXPECT_EQ(EntityAt(kFrame5), second->identifier);
    ASSERT_EQ(second->sampleCount, 2);
    EXPECT_NE(second->samples, first->samples) << "a copy, not the same payload";
    EXPECT_FLOAT_EQ(second->samples[0].red, 0.25f);
    EXPECT_EQ(second->samples[1].x, 3);
}

// A stroke starts from the paint the frame shows: after a keyframe whose motion is linear no paint
// governs the frame (the renderer draws none there), so the stroke must not revive that keyframe's paint.
TEST_F(StrokeFramesTest, StrokeCopiesOnlyThePaintThatGovernsItsFrame) {
    const A_Time frame3{3, 24};
    struct Case {
        AEGP_KeyframeInterpolationType out;
        int32_t copied;
    };
    for (const Case& c : {Case{AEGP_KeyInterp_HOLD, 2}, Case{AEGP_KeyInterp_LINEAR, 0}}) {
        auto* earlier = static_cast<TavrinFramePaintData*>(
            CreateNewFrameWithOldFrameData(m_key, frame3, kParamPaintKeyframes));
        ASSERT_NE(earlier, nullptr);
        earlier->sampleCount = 2;
        tavrin::ReallocateRasterEntity(*earlier, [this](TavrinEntityData* e, int32_t size) {
            TavrinRasterEntityDataAllocateStorage(e, m_host.Basic(), size);
        });
        AEGP_SuiteHandler suites(m_in.pica_basicP);
        {
            ScopedParamStream stream(suites.Get<AEGP_StreamSuite7>());
            ASSERT_EQ(stream.Open(m_key.effect, kParamPaintKeyframes), PF_Err_NONE);
            ASSERT_EQ(suites.Get<AEGP_KeyframeSuite4>().AEGP_SetKeyframeInterpolation(
                          stream.Get(), 0, AEGP_KeyInterp_HOLD, c.out),
                      PF_Err_NONE);
        }
        auto* fresh = static_cast<TavrinFramePaintData*>(
            CreateNewFrameWithOldFrameData(m_key, kFrame5, kParamPaintKeyframes));
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->sampleCount, c.copied) << "out interpolation " << c.out;
        DeleteAllParamKeyframes(&m_in, m_key.effect, kParamPaintKeyframes);
    }
}

// The keyframe names paint whose data file is gone: the stroke must not name an empty entity in its
// place, which would lose that paint for good.
TEST_F(StrokeFramesTest, UnreadablePaintKeepsTheKeyframe) {
    constexpr uint64_t kLost = 0x1234567890ULL;
    for (const A_long position : {kParamPaintKeyframes, kParamFillKeyframes}) {
        ASSERT_EQ(SetFrameKeyframe(&m_in, m_key.effect, kFrame5, kLost, 0, position), PF_Err_NONE);
        EXPECT_EQ(CreateNewFrameWithOldFrameData(m_key, kFrame5, position), nullptr);
        EXPECT_EQ(EntityAt(kFrame5, position), kLost) << "position " << position;
    }
    EXPECT_TRUE(Store().Entities().empty()) << "no entity made";
}

// The new entity is paint of this session: its file goes to the data folder the user chose for the
// instance, is deleted at shut-down unless a save keeps it, and the entity stays in use (never swept
// from memory half merged) until the stroke gives it back.
TEST_F(StrokeFramesTest, ANewEntityIsUnkeptInUseAndWrittenToTheInstanceFolder) {
    const std::filesystem::path chosen = std::filesystem::path(m_folder) / "chosen";
    std::filesystem::create_directories(chosen);
    std::strcpy(RenderDataOf(m_key)->cachePath, chosen.c_str());
    for (const A_long position : {kParamPaintKeyframes, kParamFillKeyframes}) {
        TavrinEntityData* fresh = CreateNewFrameWithOldFrameData(m_key, kFrame5, position);
        ASSERT_NE(fresh, nullptr) << position;
        EXPECT_EQ(fresh->keepFile, 0) << position;
        EXPECT_EQ(fresh->useCount, 1) << position;
        EXPECT_STREQ(fresh->cacheData.path, chosen.c_str()) << position;
        fresh->Store();
        fresh->WaitForStorage();
        EXPECT_EQ(std::filesystem::path(fresh->FilePath()).parent_path(), chosen) << position;
        EXPECT_TRUE(std::filesystem::exists(fresh->FilePath())) << position;
        ReleaseStrokeFrame(fresh);
        EXPECT_EQ(fresh->useCount, 0) << position;
    }
}

}  // namespace
