// The effect's arbitrary-data handlers as the host calls them, through the refcons of the real
// definitions: keyframe values name entities, state values carry the state identifiers.
#include <gtest/gtest.h>

#include <vector>

#include "AeHostTest.h"
#include "ParamPositions.h"
#include "aehost/EffectLifecycle.h"
#include "foundation/OXLDSerializedData.h"
#include "shell/TavrinArbHandlers.h"
#include "shell/TavrinGlobalData.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr A_long kEqual = 0;
constexpr A_long kNotEqual = 3;

// A stored value as the effect's writers make it: plain (shareOnLoad 0), inline, no payload.
Bytes StoredValue(std::size_t size, uint64_t contentUID, uint64_t word56, uint64_t word64 = 0) {
    Bytes value(size, 0);
    WriteDefaultArbHeader(value, false);
    WriteU64(value, kArbContentUIDOffset, contentUID);
    if (size >= 64) WriteU64(value, 56, word56);
    if (size >= 72) WriteU64(value, 64, word64);
    return value;
}

class ArbHandlersTest : public aehost::AeHostTest {
  protected:
    void SetUp() override {
        m_effect = &LoadDaubrix();
        ASSERT_EQ(Call(*m_effect, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        ASSERT_EQ(Call(*m_effect, PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    }
    void TearDown() override {
        for (auto& [def, value] : m_values) aehost::ArbDispose(m_host, *m_effect, *def, value);
        EXPECT_EQ(Call(*m_effect, PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
        AeHostTest::TearDown();
    }
    const PF_ParamDef& Def(A_long position) { return m_effect->definitions.at(position); }
    PF_Handle Keep(const PF_ParamDef& def, PF_Handle value) {
        m_values.emplace_back(&def, value);
        return value;
    }
    PF_Handle Load(A_long position, const Bytes& stored) {
        PF_Handle value = nullptr;
        EXPECT_EQ(aehost::ArbUnflatten(m_host, *m_effect, Def(position), stored, &value), PF_Err_NONE);
        return Keep(Def(position), value);
    }
    PF_Handle Default(A_long position) { return Def(position).u.arb_d.dephault; }
    A_long Compare(A_long position, PF_Handle a, PF_Handle b) {
        A_long result = -1;
        EXPECT_EQ(aehost::ArbCompare(m_host, *m_effect, Def(position), a, b, &result), PF_Err_NONE);
        return result;
    }
    std::size_t SizeOf(PF_Handle h) { return m_host.Utils()->handles.host_get_handle_size(h); }

    aehost::EffectModule* m_effect = nullptr;
    std::vector<std::pair<const PF_ParamDef*, PF_Handle>> m_values;
};

TEST_F(ArbHandlersTest, KeyframeValuesCompareByEntityAndArgument) {
    const A_long paint = tavrin::kParamPaintKeyframes;
    struct Case {
        const char* what;
        Bytes a, b;
        A_long expected;
    };
    const Case cases[] = {
        {"same entity", StoredValue(64, 10, 0), StoredValue(64, 10, 0), kEqual},
        {"other entity", StoredValue(64, 10, 0), StoredValue(64, 11, 0), kNotEqual},
        {"same entity, other argument", StoredValue(64, 10, 0), StoredValue(64, 10, 1), kNotEqual},
        // The 56-byte default has no word at 56: it reads as 0 and is never read past the value.
        {"56-byte value against 64", StoredValue(56, 0, 0), StoredValue(64, 0, 0), kEqual},
        {"56-byte value against a nonzero argument", StoredValue(56, 0, 0), StoredValue(64, 0, 7), kNotEqual},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compare(paint, Load(paint, c.a), Load(paint, c.b)), c.expected) << c.what;
    EXPECT_EQ(Compare(paint, Default(paint), Load(paint, StoredValue(64, 0, 0))), kEqual);
}

TEST_F(ArbHandlersTest, StateValuesAlwaysCompareEqualAndCacheValuesByIdentifier) {
    const A_long state = tavrin::kParamEffectDataState;
    EXPECT_EQ(Compare(state, Load(state, StoredValue(72, 0, 1, 2)), Load(state, StoredValue(72, 0, 3, 4))),
              kEqual);
    const A_long cache = tavrin::kParamFrameCacheMesser;
    EXPECT_EQ(Compare(cache, Load(cache, StoredValue(72, 5, 0)), Load(cache, StoredValue(72, 6, 0))),
              kNotEqual);
}

// A saved state value is never empty: the glimmet paint reference at 64 must survive a save.
TEST_F(ArbHandlersTest, StateValueFlattensWhole) {
    const A_long state = tavrin::kParamEffectDataState;
    EXPECT_EQ(SizeOf(Default(state)), 72u);
    const Bytes stored = StoredValue(72, 0, 0x1111, 0x2222);
    std::vector<uint8_t> flat;
    ASSERT_EQ(aehost::ArbFlatten(m_host, *m_effect, Def(state), Load(state, stored), flat), PF_Err_NONE);
    EXPECT_EQ(flat, stored);
}

// The no-save flag, set by an event that asks for it until the next render, does not shorten a saved state
// value either: a project saved (or an undo step taken) while it is set would otherwise come back without
// its glimmet paint reference.
TEST_F(ArbHandlersTest, StateValueFlattensWholeWhileTheNoSaveFlagIsSet) {
    const PF_HandleCallbacks& handles = m_host.Utils()->handles;
    auto* global = static_cast<my_global_data*>(handles.host_lock_handle(m_effect->globalData));
    ASSERT_NE(global->stateArbHandler, nullptr);
    global->stateArbHandler->skipFlatten = true;
    handles.host_unlock_handle(m_effect->globalData);
    const A_long state = tavrin::kParamEffectDataState;
    const Bytes stored = StoredValue(72, 0, 0x3333, 0x4444);
    std::vector<uint8_t> flat;
    ASSERT_EQ(aehost::ArbFlatten(m_host, *m_effect, Def(state), Load(state, stored), flat), PF_Err_NONE);
    EXPECT_EQ(flat, stored);
    PF_Handle reopened = Load(state, flat);
    EXPECT_EQ(SizeOf(reopened), 72u);
}

TEST_F(ArbHandlersTest, KeyframeInterpolationKeepsTheDefaultsSize) {
    const A_long fill = tavrin::kParamFillKeyframes;
    PF_Handle left = Load(fill, StoredValue(64, 42, 0));
    PF_Handle out = nullptr;
    ASSERT_EQ(aehost::ArbInterpolate(m_host, *m_effect, Def(fill), left, left, 0.5, &out), PF_Err_NONE);
    Keep(Def(fill), out);
    EXPECT_EQ(SizeOf(out), 56u);
    EXPECT_EQ(Compare(fill, out, Load(fill, StoredValue(64, 42, 0))), kEqual);
}

// A copy or interpolation the host asks for while the source cannot be read fails with no value and
// leaves no handle behind, for each of the effect's handlers.
TEST_F(ArbHandlersTest, AFailedCopyOrInterpolationLeavesNoHandle) {
    for (A_long position :
         {tavrin::kParamFillKeyframes, tavrin::kParamEffectDataState, tavrin::kParamFrameCacheMesser}) {
        SCOPED_TRACE(position);
        PF_Handle source = Load(position, StoredValue(72, 7, 0));
        const long before = m_host.Memory().OutstandingBlocks();
        PF_Handle copy = nullptr, between = nullptr;
        m_host.Memory().FailNthLock(2);  // the first lock is the new default's, the second the source's
        EXPECT_NE(aehost::ArbCopy(m_host, *m_effect, Def(position), source, &copy), PF_Err_NONE);
        m_host.Memory().FailNthLock(2);
        EXPECT_NE(aehost::ArbInterpolate(m_host, *m_effect, Def(position), source, source, 0.5, &between),
                  PF_Err_NONE);
        m_host.Memory().ClearFailures();
        EXPECT_EQ(copy, nullptr);
        EXPECT_EQ(between, nullptr);
        EXPECT_EQ(m_host.Memory().OutstandingBlocks(), before);
    }
}

// Every prefix of a saved value of each handler, as a damaged project hands it over: refused as
// damaged with no value, or read into a value that compares without reading past it.
TEST_F(ArbHandlersTest, EveryPrefixOfASavedValueUnflattensDefined) {
    struct Saved {
        A_long position;
        Bytes whole;
    };
    const Saved saved[] = {
        {tavrin::kParamEffectDataState, StoredValue(72, 0, 0x1111, 0x2222)},
        {tavrin::kParamFrameCacheMesser, StoredValue(72, 9, 0)},
        {tavrin::kParamPaintKeyframes, StoredValue(64, 10, 0)},
        {tavrin::kParamFillKeyframes, StoredValue(64, 11, 0)},
    };
    for (const Saved& s : saved) {
        for (std::size_t size = 0; size <= s.whole.size(); ++size) {
            SCOPED_TRACE("position " + std::to_string(s.position) + " prefix " + std::to_string(size));
            const Bytes cut(s.whole.begin(), s.whole.begin() + size);
            PF_Handle value = nullptr;
            const PF_Err err = aehost::ArbUnflatten(m_host, *m_effect, Def(s.position), cut, &value);
            if (err != PF_Err_NONE || size == 0) {  // no bytes at all: nothing stored, nothing made
                EXPECT_TRUE(err == PF_Err_INTERNAL_STRUCT_DAMAGED || size == 0) << err;
                EXPECT_EQ(value, nullptr);
                continue;
            }
            ASSERT_NE(value, nullptr);
            Keep(Def(s.position), value);
            EXPECT_EQ(SizeOf(value), size);
            A_long result = -1;
            EXPECT_EQ(
                aehost::ArbCompare(m_host, *m_effect, Def(s.position), value, Default(s.position), &result),
                PF_Err_NONE);
        }
        PF_Handle whole = Load(s.position, s.whole);
        EXPECT_EQ(SizeOf(whole), s.whole.size());
    }
}

// A value loaded from a project must save again: one of another kind (which saving refuses) is refused
// as damaged when the project loads, and one of ours flattens back to its bytes.
TEST_F(ArbHandlersTest, OnlyValuesThatSaveAgainAreLoaded) {
    for (const A_long position : {tavrin::kParamEffectDataState, tavrin::kParamPaintKeyframes}) {
        SCOPED_TRACE(position);
        const Bytes ours = StoredValue(position == tavrin::kParamEffectDataState ? 72 : 64, 7, 0x1111);
        Bytes flat;
        EXPECT_EQ(aehost::ArbFlatten(m_host, *m_effect, Def(position), Load(position, ours), flat),
                  PF_Err_NONE);
        EXPECT_EQ(flat, ours);
        Bytes foreign = ours;
        WriteI32(foreign, kArbKindTagOffset, kArbKindTag + 1);
        PF_Handle value = nullptr;
        EXPECT_EQ(aehost::ArbUnflatten(m_host, *m_effect, Def(position), foreign, &value),
                  PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_EQ(value, nullptr);
    }
}

}  // namespace
