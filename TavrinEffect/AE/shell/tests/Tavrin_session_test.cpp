// Session blocks through the headless host: the real Daubrix.so applied, duplicated, flattened, set up
// again and removed, with its blocks followed through the sequence-data headers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "AeHostTest.h"
#include "aehost/EffectLifecycle.h"
#include "foundation/OX_SessionMem.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinSessionBlock.h"

namespace {

constexpr const char* kShapeWarning = "Warning: Daubrix does not work on shape or text layers!";
constexpr const char* kSessionBlockName = "OXLD_CrossMemHandler";

class SessionTest : public aehost::AeHostTest {
  protected:
    void SetUp() override {
        m_effect = &LoadDaubrix();
        ASSERT_EQ(Call(*m_effect, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        ASSERT_EQ(Call(*m_effect, PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
        m_comp = &m_host.GetProject().AddComp("comp");
    }
    void TearDown() override {
        EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
        AeHostTest::TearDown();
    }
    aehost::Layer& NewLayer(bool withSource = true) {
        aehost::Item* source = withSource ? &m_host.GetProject().AddFootage("footage") : nullptr;
        return m_host.GetProject().AddLayer(*m_comp, source);
    }
    aehost::EffectInstance& Apply(aehost::Layer& layer) {
        aehost::EffectInstance* instance = nullptr;
        EXPECT_EQ(aehost::ApplyEffect(m_host, *m_effect, layer, &instance), PF_Err_NONE);
        return *instance;
    }
    void Touch(aehost::EffectInstance& instance) {
        EXPECT_EQ(aehost::Touch(m_host, *m_effect, instance), PF_Err_NONE);
    }
    static OX_AE_SeqData Header(const aehost::EffectInstance& instance) {
        return ReadSeqDataHeader(instance.sequenceData);
    }
    long SessionBlocks() {
        long count = 0;
        for (const auto& block : m_host.Memory().Outstanding()) count += block.name == kSessionBlockName;
        return count;
    }
    // The host's clock seam: the session handler of the loaded effect reads this test's clock.
    void UseClock(OX_ClockSeconds* now) {
        const PF_HandleCallbacks& handles = m_host.Utils()->handles;
        auto* global = static_cast<my_global_data*>(handles.host_lock_handle(m_effect->globalData));
        global->sessionMemHandler->SetClock([now] { return *now; });
        handles.host_unlock_handle(m_effect->globalData);
    }

    // The instance's render data, found as the effect finds it in a call for the instance.
    TavrinRenderData* RenderData(aehost::EffectInstance& instance) {
        PF_InData in = m_host.MakeInData(*m_effect, &instance);
        SequenceDataVars* block = SessionBlockOf(&in);
        return block != nullptr ? block->renderData : nullptr;
    }

    aehost::EffectModule* m_effect = nullptr;
    aehost::Comp* m_comp = nullptr;
};

TEST_F(SessionTest, SetupOnALayerWithoutSourceWarns) {
    struct Case {
        bool withSource;
        const char* message;
    };
    for (const Case& c : {Case{true, ""}, Case{false, kShapeWarning}}) {
        aehost::EffectInstance* instance = nullptr;
        ASSERT_EQ(aehost::AddInstance(m_host, *m_effect, NewLayer(c.withSource), &instance), PF_Err_NONE);
        ASSERT_EQ(Call(*m_effect, PF_Cmd_SEQUENCE_SETUP, instance), PF_Err_NONE);
        EXPECT_STREQ(m_call.out.return_msg, c.message);
        instance->sequenceData = m_call.out.sequence_data;
    }
}

TEST_F(SessionTest, FirstCallAfterSetupAssociatesTheFreshBlock) {
    aehost::EffectInstance& instance = Apply(NewLayer());
    EXPECT_EQ(Header(instance).needsAssociation, 1);
    EXPECT_EQ(Header(instance).freshBlock, 1);
    Touch(instance);
    EXPECT_EQ(Header(instance).needsAssociation, 0);
    EXPECT_EQ(Header(instance).freshBlock, 0);
    EXPECT_EQ(Header(instance).identifier.effectIndex, 0);
    EXPECT_EQ(SessionBlocks(), 1);
}

// A save flattens; the re-set-up copy gets a fresh block that the next call drops for the live one.
TEST_F(SessionTest, FlattenAndResetupReturnToTheLiveBlock) {
    aehost::EffectInstance& instance = Apply(NewLayer());
    Touch(instance);
    const OX_SessionMem live = Header(instance).mem;
    ASSERT_EQ(Call(*m_effect, PF_Cmd_SEQUENCE_FLATTEN, &instance), PF_Err_NONE);
    EXPECT_EQ(Header(instance).isFlat, 1);
    EXPECT_GE(m_host.Utils()->handles.host_get_handle_size(instance.sequenceData), 1332u);
    ASSERT_EQ(Call(*m_effect, PF_Cmd_SEQUENCE_RESETUP, &instance), PF_Err_NONE);
    EXPECT_FALSE(SameSessionMem(Header(instance).mem, live));
    EXPECT_EQ(SessionBlocks(), 2);
    Touch(instance);
    EXPECT_TRUE(SameSessionMem(Header(instance).mem, live));
    EXPECT_EQ(SessionBlocks(), 1) << "the fresh block is freed";
}

// Flat data whose handle the host cannot give fail the call and let go of nothing: the instance keeps its
// live data (its brushes, its data folder) as it was, whether the host flattens it for good or copies it.
TEST_F(SessionTest, FlatDataThatCannotBeMadeFailTheCallAndKeepTheLiveData) {
    constexpr std::size_t kFlatDataBytes = 1332;
    for (PF_Cmd cmd : {PF_Cmd_SEQUENCE_FLATTEN, PF_Cmd_GET_FLATTENED_SEQUENCE_DATA}) {
        SCOPED_TRACE(cmd);
        aehost::EffectInstance& instance = Apply(NewLayer());
        Touch(instance);
        TavrinRenderData* renderData = RenderData(instance);
        ASSERT_NE(renderData, nullptr);
        std::strcpy(renderData->cachePath, "/kept/folder");
        PF_Handle live = instance.sequenceData;
        m_host.Memory().FailSizesAtOrAbove(kFlatDataBytes);
        EXPECT_EQ(Call(*m_effect, cmd, &instance), PF_Err_OUT_OF_MEMORY);
        m_host.Memory().ClearFailures();
        EXPECT_EQ(instance.sequenceData, live);
        EXPECT_EQ(Header(instance).isFlat, 0);
        Touch(instance);
        ASSERT_EQ(RenderData(instance), renderData);
        EXPECT_STREQ(RenderData(instance)->cachePath, "/kept/folder");
    }
}

TEST_F(SessionTest, ResetupWithTheLiveHandleChangesNothing) {
    aehost::EffectInstance& instance = Apply(NewLayer());
    PF_Handle before = instance.sequenceData;
    ASSERT_EQ(Call(*m_effect, PF_Cmd_SEQUENCE_RESETUP, &instance), PF_Err_NONE);
    EXPECT_EQ(instance.sequenceData, before);
}

TEST_F(SessionTest, DuplicateKeepsItsOwnBlockAndTheLineage) {
    aehost::EffectInstance& source = Apply(NewLayer());
    Touch(source);
    aehost::EffectInstance* copy = nullptr;
    ASSERT_EQ(aehost::DuplicateEffect(m_host, *m_effect, source, &copy), PF_Err_NONE);
    Touch(*copy);
    Touch(source);
    EXPECT_FALSE(SameSessionMem(Header(source).mem, Header(*copy).mem));
    EXPECT_EQ(Header(*copy).instanceUID, Header(source).instanceUID);
    EXPECT_EQ(Header(*copy).identifier.effectIndex, 1);
    EXPECT_EQ(SessionBlocks(), 2);
}

// A header naming a block of an earlier load of the effect gets a block in its initial state.
TEST_F(SessionTest, HeaderFromAnotherSessionIsRepaired) {
    aehost::EffectInstance& instance = Apply(NewLayer());
    Touch(instance);
    OX_AE_SeqData header = Header(instance);
    const uint64_t handlerUID = header.mem.handlerUID;
    header.mem.handlerUID ^= 0x5A5A;
    WriteSeqDataHeader(instance.sequenceData, header);
    Touch(instance);
    EXPECT_EQ(Header(instance).mem.handlerUID, handlerUID);
    // Another block, told by where it lies: the first one is still live. Their identifiers alone may be
    // equal, since identifiers made in the same millisecond share their clock bits and their random bits
    // can meet.
    EXPECT_NE(Header(instance).mem.crossMem.data, header.mem.crossMem.data);
    EXPECT_FALSE(SameSessionMem(Header(instance).mem, header.mem));
    EXPECT_EQ(Header(instance).instanceUID, header.instanceUID);
}

TEST_F(SessionTest, RemovedInstanceBlockIsFreedJustAfterSixtySeconds) {
    OX_ClockSeconds now = 5000.0;
    UseClock(&now);
    aehost::EffectInstance& kept = Apply(NewLayer());
    aehost::EffectInstance& removed = Apply(NewLayer());
    Touch(kept);
    Touch(removed);
    ASSERT_EQ(aehost::RemoveEffect(m_host, *m_effect, removed), PF_Err_NONE);
    EXPECT_EQ(SessionBlocks(), 2) << "on the death row";
    now += 60.0;
    Touch(kept);
    EXPECT_EQ(SessionBlocks(), 2) << "exactly 60 seconds: kept";
    now += 0.001;
    Touch(kept);
    EXPECT_EQ(SessionBlocks(), 1) << "just over: freed";
}

TEST_F(SessionTest, CloseContextNeitherSweepsNorAssociates) {
    aehost::EffectInstance& instance = Apply(NewLayer());
    PF_EventExtra event{};
    event.e_type = PF_Event_CLOSE_CONTEXT;
    ASSERT_EQ(Call(*m_effect, PF_Cmd_EVENT, &instance, &event), PF_Err_NONE);
    EXPECT_EQ(Header(instance).needsAssociation, 1);
}

// Flat data come from project files. Damaged ones give the instance a block in its initial state (or
// are refused when not even the header is there); nothing is read outside the bytes (ASan checks).
TEST_F(SessionTest, ResetupFromDamagedFlatData) {
    aehost::EffectInstance& source = Apply(NewLayer());
    Touch(source);
    ASSERT_EQ(Call(*m_effect, PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, &source), PF_Err_NONE);
    const PF_HandleCallbacks& handles = m_host.Utils()->handles;
    PF_Handle flat = m_call.out.sequence_data;
    const auto* bytes = static_cast<const uint8_t*>(handles.host_lock_handle(flat));
    const std::vector<uint8_t> good(bytes, bytes + handles.host_get_handle_size(flat));
    handles.host_unlock_handle(flat);
    handles.host_dispose_handle(flat);
    auto with = [&](std::size_t offset, std::vector<uint8_t> patch) {
        std::vector<uint8_t> damaged = good;
        std::copy(patch.begin(), patch.end(), damaged.begin() + static_cast<std::ptrdiff_t>(offset));
        return damaged;
    };
    struct Case {
        const char* fault;
        std::vector<uint8_t> bytes;
        PF_Err expected;
    };
    const Case cases[] = {
        {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 100),
         PF_Err_INTERNAL_STRUCT_DAMAGED},
        {"huge brush count", with(1302, {0xFF, 0xFF, 0xFF, 0x7F}), PF_Err_NONE},
        {"negative payload size", with(218, {0xF0, 0xFF, 0xFF, 0xFF}), PF_Err_NONE},
        {"payload named by a stored pointer", with(222, {0}), PF_Err_NONE},
        {"cut after the fixed part", std::vector<uint8_t>(good.begin(), good.begin() + 1300), PF_Err_NONE},
    };
    for (const Case& c : cases) {
        aehost::EffectInstance* copy = nullptr;
        ASSERT_EQ(aehost::AddInstance(m_host, *m_effect, *source.layer, &copy), PF_Err_NONE);
        copy->sequenceData = handles.host_new_handle(c.bytes.size());
        std::memcpy(handles.host_lock_handle(copy->sequenceData), c.bytes.data(), c.bytes.size());
        handles.host_unlock_handle(copy->sequenceData);
        EXPECT_EQ(Call(*m_effect, PF_Cmd_SEQUENCE_RESETUP, copy), c.expected) << c.fault;
        if (c.expected == PF_Err_NONE) Touch(*copy);
        EXPECT_EQ(aehost::RemoveEffect(m_host, *m_effect, *copy), PF_Err_NONE) << c.fault;
    }
}

// A data folder stored with the project counts only while it exists on this machine: the reopened instance
// keeps it then, and forgets one that is gone (its paint then goes to the default folder).
TEST_F(SessionTest, ARestoredDataFolderIsKeptOnlyWhileItExists) {
    const std::filesystem::path existing =
        std::filesystem::temp_directory_path() / ("daubrix_session_folder_" + std::to_string(getpid()));
    std::filesystem::create_directories(existing);
    struct Case {
        const char* name;
        std::string stored;
        std::string kept;
    };
    const Case cases[] = {{"existing", existing.string(), existing.string()},
                          {"gone", (existing / "gone").string(), ""}};
    for (const Case& c : cases) {
        aehost::EffectInstance& source = Apply(NewLayer());
        Touch(source);
        TavrinRenderData* sourceData = RenderData(source);
        ASSERT_NE(sourceData, nullptr) << c.name;
        std::strcpy(sourceData->cachePath, c.stored.c_str());
        ASSERT_EQ(Call(*m_effect, PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, &source), PF_Err_NONE) << c.name;
        aehost::EffectInstance* copy = nullptr;
        ASSERT_EQ(aehost::AddInstance(m_host, *m_effect, *source.layer, &copy), PF_Err_NONE) << c.name;
        copy->sequenceData = m_call.out.sequence_data;
        ASSERT_EQ(Call(*m_effect, PF_Cmd_SEQUENCE_RESETUP, copy), PF_Err_NONE) << c.name;
        Touch(*copy);
        ASSERT_NE(RenderData(*copy), nullptr) << c.name;
        EXPECT_EQ(std::string(RenderData(*copy)->cachePath), c.kept) << c.name;
        EXPECT_EQ(aehost::RemoveEffect(m_host, *m_effect, *copy), PF_Err_NONE) << c.name;
        EXPECT_EQ(aehost::RemoveEffect(m_host, *m_effect, source), PF_Err_NONE) << c.name;
    }
    std::filesystem::remove_all(existing);
}

}  // namespace
