// The new entities of a stroke's keyframe through the headless host, the real Daubrix.so and the monitor's
// stores: a copy of the paint the keyframe names, a new keyframe naming it, and nothing overwritten when
// the named paint cannot be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "AeHostTest.h"
#include "ParamPositions.h"
#include "FramePaintGrab.h"
#include "TavrinEntityStore.h"
#include "aehost/EffectLifecycle.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinStrokeFrames.h"

namespace {

using tavrin::kParamFillKeyframes;
using tavrin::kParamPaintKeyframes;

class StrokeFramesTest : public aehost::AeHostTest {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/daubrix_stroke_frames_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        setenv("DAUBRIX_DATA_HOME", m_folder.c_str(), 1);
        ASSERT_EQ(m_host.General().Load(aehost::PluginPath("Daubrix_monitor")), PF_Err_NONE);
        m_effect = &LoadDaubrix();
        ASSERT_EQ(Call(*m_effect, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        ASSERT_EQ(Call(*m_effect, PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
        aehost::Project& project = m_host.GetProject();
        m_layer = &project.AddLayer(project.AddComp("comp"), &project.AddFootage("plate"));
        ASSERT_EQ(aehost::ApplyEffect(m_host, *m_effect, *m_layer, &m_instance), PF_Err_NONE);
        ASSERT_EQ(aehost::Touch(m_host, *m_effect, *m_instance), PF_Err_NONE);
        m_in = m_host.MakeInData(*m_effect, m_instance);
        m_in.current_time = 5;
        m_in.time_scale = 24;
        m_in.time_step = 1;
        m_in.width = 6;
        m_in.height = 4;
        m_effectObj.GetCurrent(&m_in);
        ASSERT_NE(m_effectObj.effect, nullptr);
        FillKeyInfoBasicData(&m_in, &m_out, m_key);
        m_key.effect = m_effectObj.effect;
        ASSERT_NE(RenderDataOf(m_key), nullptr);
        ASSERT_NE(RenderDataOf(m_key)->framePaintInfo->store, nullptr) << "the monitor's store";
    }
    void TearDown() override {
        EndUndoGroup(m_key);
        DisposeKeyInfoBasicData(&m_in, m_key);
        m_effectObj.Release();
        EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
        m_host.General().Shutdown();
        AeHostTest::TearDown();
        std::filesystem::remove_all(m_folder);
    }
    uint64_t EntityAt(const A_Time& time, A_long position = kParamPaintKeyframes) {
        return GetFrameKeyframeByTime(&m_in, m_key.effect, time, position).entityUID;
    }
    TavrinEntityStore& Store() { return *RenderDataOf(m_key)->framePaintInfo->store; }

    std::string m_folder;
    aehost::EffectModule* m_effect = nullptr;
    aehost::Layer* m_layer = nullptr;
    aehost::EffectInstance* m_instance = nullptr;
    PF_InData m_in{};
    PF_OutData m_out{};
    OX_AE_EffectObj m_effectObj{m_host.Basic()};
    KeyInfo m_key;
};

const A_Time kFrame5{5, 24};

TEST_F(StrokeFramesTest, FrameWithoutPaintGetsAnEmptyEntityOfTheLayerSize) {
    auto* fresh = static_cast<TavrinFramePaintData*>(
        CreateNewFrameWithOldFrameData(m_key, kFrame5, kParamPaintKeyframes));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(EntityAt(kFrame5), fresh->identifier);
    EXPECT_EQ(Store().FindInStoreByUID(fresh->identifier), fresh) << "listed";
    EXPECT_EQ(fresh->width, 6);
    EXPECT_EQ(fresh->height, 4);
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

}  // namespace
