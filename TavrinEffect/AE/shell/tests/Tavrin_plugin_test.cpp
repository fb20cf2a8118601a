// The effect as the host meets it: the real Daubrix.so loaded by the headless host.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "AeHostTest.h"
#include "aehost/EffectLifecycle.h"

namespace {

using aehost::AeHostTest;

// The exact text ABOUT must write. Its parts are separated by carriage returns, not newlines.
constexpr const char* kAboutText =
    "Daubrix, v2.1.2\rBuild: 20190102_175146\rThis plug-in is awesome. It excerts awesomeness onto your "
    "footage.";

class PluginTest : public AeHostTest {
  protected:
    // SetUp only loads the module; each test calls whichever selectors it needs, global setup
    // included.
    void SetUp() override { m_effect = &LoadDaubrix(); }
    aehost::EffectModule* m_effect = nullptr;
};

TEST_F(PluginTest, GlobalSetupDeclaresVersionAndFlags) {
    ASSERT_EQ(Call(*m_effect, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    // The version and flags2 values are compared as raw numbers.
    EXPECT_EQ(m_call.out.my_version, 0x108402u);
    EXPECT_EQ(m_call.out.out_flags2, 0xc01408);
    // The out flags must equal this set exactly, so any added or missing flag fails the test.
    const A_long expectedFlags = PF_OutFlag_KEEP_RESOURCE_OPEN | PF_OutFlag_WIDE_TIME_INPUT |
                                 PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING |
                                 PF_OutFlag_CUSTOM_UI | PF_OutFlag_I_USE_SHUTTER_ANGLE |
                                 PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
    EXPECT_EQ(m_call.out.out_flags, expectedFlags);
    EXPECT_EQ(Call(*m_effect, PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
}

TEST_F(PluginTest, AboutWritesTheAboutTextExceptInPremiere) {
    ASSERT_EQ(Call(*m_effect, PF_Cmd_ABOUT), PF_Err_NONE);
    EXPECT_STREQ(m_call.out.return_msg, kAboutText);
    // The Premiere application id makes ABOUT succeed with an empty message.
    m_host.SetApplicationId(PF_ApplId_PREMIERE);
    ASSERT_EQ(Call(*m_effect, PF_Cmd_ABOUT), PF_Err_NONE);
    EXPECT_STREQ(m_call.out.return_msg, "");
}

TEST_F(PluginTest, EverySelectorIsAnsweredWithoutLeavingAnythingBehind) {
    aehost::EffectInstance& instance = AddEffectOnNewLayer(117);
    PF_EventExtra event{};
    event.e_type = PF_Event_DRAW;
    // Every selector from 0 up to PF_Cmd_NUM_CMDS is sent in numeric order to the same instance.
    // Only EVENT gets an extra, a draw event; all others get null.
    for (PF_Cmd cmd = 0; cmd < PF_Cmd_NUM_CMDS; ++cmd) {
        void* extra = cmd == PF_Cmd_EVENT ? &event : nullptr;
        // Sequence setdown comes before the render pair in selector order: an instance without its
        // session state refuses to render rather than leave an unwritten output.
        const bool renderPair = cmd == PF_Cmd_SMART_PRE_RENDER || cmd == PF_Cmd_SMART_RENDER;
        // Only the smart pre-render and smart render selectors must fail, and both with
        // INTERNAL_STRUCT_DAMAGED; every other selector must return no error.
        EXPECT_EQ(Call(*m_effect, cmd, &instance, extra), renderPair ? PF_Err_INTERNAL_STRUCT_DAMAGED : PF_Err_NONE)
            << "selector " << cmd;
    }
    // Unloading releases what parameter setup handed over.
    EXPECT_EQ(Call(*m_effect, PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
    // A positive acquisition count shows that the memory suite was actually used during the loop.
    EXPECT_GT(m_host.Suites().CountsOf<AEGP_MemorySuite1>().acquired, 0) << "the event and render probes ran";
}

TEST_F(PluginTest, EventWithoutFreeMemoryReturnsOutOfMemory) {
    aehost::EffectInstance* instance = ApplyDaubrixOnNewLayer(m_effect);
    ASSERT_NE(instance, nullptr);
    PF_EventExtra event{};
    event.e_type = PF_Event_DO_CLICK;
    // From here on, any allocation of 10485760 bytes or more fails.
    m_host.Memory().FailSizesAtOrAbove(10485760);
    EXPECT_EQ(Call(*m_effect, PF_Cmd_EVENT, instance, &event), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(Call(*m_effect, PF_Cmd_SMART_RENDER, instance), PF_Err_OUT_OF_MEMORY);
    // Under the same limit, pre-render still succeeds while the event and smart render report out
    // of memory. No alert is raised for either.
    EXPECT_EQ(Call(*m_effect, PF_Cmd_SMART_PRE_RENDER, instance), PF_Err_NONE);
    EXPECT_TRUE(m_host.Alerts().empty());
    m_host.Memory().FailSizesAtOrAbove(0);
    EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
}

// Render threads probe at the same time; nothing process-wide may be shared between their probes.
TEST_F(PluginTest, ConcurrentRenderProbesEachGetTheirOwnAnswer) {
    aehost::EffectInstance& instance = AddEffectOnNewLayer(117);
    // Every render must meet the limit: 4 threads of 25 calls each give the expected 100
    // out-of-memory results.
    m_host.Memory().FailSizesAtOrAbove(104857600);
    std::atomic<int> outOfMemory{0};
    std::vector<std::thread> renderThreads;
    for (int t = 0; t < 4; ++t) {
        renderThreads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                aehost::EffectCall call;
                if (m_host.Call(*m_effect, PF_Cmd_SMART_RENDER, call, &instance) == PF_Err_OUT_OF_MEMORY)
                    ++outOfMemory;
            }
        });
    }
    for (std::thread& thread : renderThreads) thread.join();
    EXPECT_EQ(outOfMemory, 100);
    // Each failed probe must free what it took, so no block is left outstanding once all threads
    // have joined.
    EXPECT_EQ(m_host.Memory().OutstandingBlocks(), 0);
}

}  // namespace
