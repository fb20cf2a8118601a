/*
 * Tests the host's project suites (effect, stream, dynamic stream, layer, keyframe and utility)
 * against an in-memory project holding one comp, one layer and two effects on that layer. Effect
 * and stream references are counted while held, and disposing one twice is recorded as a
 * violation. Failures can be injected per function name, optionally starting from a chosen call,
 * and ClearFailures ends them. Later tests cover undo groups, keyframe interpolation and undo
 * steps, and a generic effect call dispatched into a loaded test module.
 */
#include "aehost/ProjectSuites.h"

#include <gtest/gtest.h>

#include "AeHostTest.h"
#include "ae/AEGP_SuiteHandler.h"
#include "aehost/AeHost.h"

namespace {

class ProjectSuitesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        aehost::Project& project = m_host.GetProject();
        aehost::Comp& comp = project.AddComp("comp");
        m_layer = &project.AddLayer(comp, nullptr);
        project.AddEffect(*m_layer, 1, 2);
        m_effect = &project.AddEffect(*m_layer, 2, 2);
    }
    // The layer handle is the Layer object's address, so suite calls and direct edits to m_layer
    // act on the same layer.
    AEGP_LayerH LayerHandle() { return reinterpret_cast<AEGP_LayerH>(m_layer); }
    // The lookup's error is ignored, so a refused index yields a null reference.
    AEGP_EffectRefH EffectRef(A_long index) {
        AEGP_EffectRefH ref = nullptr;
        m_suites.Get<AEGP_EffectSuite3>().AEGP_GetLayerEffectByIndex(0, LayerHandle(), index, &ref);
        return ref;
    }

    aehost::AeHost m_host;
    AEGP_SuiteHandler m_suites{m_host.Basic()};
    aehost::Layer* m_layer = nullptr;
    aehost::EffectInstance* m_effect = nullptr;
};

TEST_F(ProjectSuitesTest, ReferencesAreCountedAndDisposingTwiceIsCaught) {
    AEGP_EffectRefH effect = EffectRef(1);
    ASSERT_NE(effect, nullptr);
    AEGP_StreamRefH stream = nullptr;
    ASSERT_EQ(m_suites.Get<AEGP_StreamSuite9>().AEGP_GetNewEffectStreamByIndex(0, effect, 2, &stream),
              PF_Err_NONE);
    // Each reference counts as outstanding until it is disposed.
    EXPECT_EQ(m_host.ProjectApi().OutstandingEffectRefs(), 1);
    EXPECT_EQ(m_host.ProjectApi().OutstandingStreamRefs(), 1);
    EXPECT_EQ(m_suites.Get<AEGP_StreamSuite9>().AEGP_DisposeStream(stream), PF_Err_NONE);
    EXPECT_EQ(m_suites.Get<AEGP_EffectSuite3>().AEGP_DisposeEffect(effect), PF_Err_NONE);
    // Disposing the effect a second time is refused and recorded, as is the second stream dispose,
    // giving two violations.
    EXPECT_NE(m_suites.Get<AEGP_EffectSuite3>().AEGP_DisposeEffect(effect), PF_Err_NONE);
    EXPECT_NE(m_suites.Get<AEGP_StreamSuite9>().AEGP_DisposeStream(stream), PF_Err_NONE);
    EXPECT_EQ(m_host.ProjectApi().Violations().size(), 2u);
    // The first dispose already released the effect reference, so its count is back to zero.
    EXPECT_EQ(m_host.ProjectApi().OutstandingEffectRefs(), 0);
}

// A layer that starts 1/24 s into the composition: its own time is the composition time less that, in the
// scale of the time asked; a missing pointer or a zero scale is refused.
TEST_F(ProjectSuitesTest, CompTimeBecomesTheLayersOwnTime) {
    const AEGP_LayerSuite13& layers = m_suites.Get<AEGP_LayerSuite13>();
    m_layer->startTime = {1, 24};
    const struct {
        A_Time comp, layer;
    } cases[] = {{{2400, 24000}, {1400, 24000}}, {{0, 24}, {-1, 24}}, {{3, 24}, {2, 24}}};
    for (const auto& c : cases) {
        A_Time got{};
        ASSERT_EQ(layers.AEGP_ConvertCompToLayerTime(LayerHandle(), &c.comp, &got), PF_Err_NONE);
        EXPECT_EQ(got.value, c.layer.value) << c.comp.value << "/" << c.comp.scale;
        EXPECT_EQ(got.scale, c.layer.scale);
        // LayerToCompTime must invert the conversion back to the same value.
        EXPECT_EQ(aehost::LayerToCompTime(*m_layer, got).value, c.comp.value) << "and back";
    }
    A_Time got{};
    const A_Time noScale{1, 0};
    // A zero scale is refused, as are a null time and a null layer below.
    EXPECT_NE(layers.AEGP_ConvertCompToLayerTime(LayerHandle(), &noScale, &got), PF_Err_NONE);
    EXPECT_NE(layers.AEGP_ConvertCompToLayerTime(LayerHandle(), nullptr, &got), PF_Err_NONE);
    EXPECT_NE(layers.AEGP_ConvertCompToLayerTime(nullptr, &cases[0].comp, &got), PF_Err_NONE);
}

TEST_F(ProjectSuitesTest, EffectGroupIndexIsTheEffectsPositionOnItsLayer) {
    const AEGP_StreamSuite9& streams = m_suites.Get<AEGP_StreamSuite9>();
    const AEGP_DynamicStreamSuite5& dynamic = m_suites.Get<AEGP_DynamicStreamSuite5>();
    for (A_long position : {0, 1}) {
        AEGP_EffectRefH effect = EffectRef(position);
        AEGP_StreamRefH param = nullptr, group = nullptr;
        // The parent of parameter 1's stream is the effect's group, and the group's index in its
        // own parent is the effect's position on the layer.
        ASSERT_EQ(streams.AEGP_GetNewEffectStreamByIndex(0, effect, 1, &param), PF_Err_NONE);
        ASSERT_EQ(dynamic.AEGP_GetNewParentStreamRef(0, param, &group), PF_Err_NONE);
        A_long index = -1;
        EXPECT_EQ(dynamic.AEGP_GetStreamIndexInParent(group, &index), PF_Err_NONE);
        EXPECT_EQ(index, position);
        streams.AEGP_DisposeStream(group);
        streams.AEGP_DisposeStream(param);
        m_suites.Get<AEGP_EffectSuite3>().AEGP_DisposeEffect(effect);
    }
    // Every reference taken in the loop was disposed, so both counts are zero.
    EXPECT_EQ(m_host.ProjectApi().OutstandingStreamRefs(), 0);
    EXPECT_EQ(m_host.ProjectApi().OutstandingEffectRefs(), 0);
    EXPECT_TRUE(m_host.ProjectApi().Violations().empty());
}

TEST_F(ProjectSuitesTest, InjectedFailureReturnsItsErrorAndWritesNothing) {
    // Error 513 is injected for AEGP_GetLayerID from its first call on.
    m_host.ProjectApi().FailFunction("AEGP_GetLayerID", 513);
    AEGP_LayerIDVal id = -7;
    EXPECT_EQ(m_suites.Get<AEGP_LayerSuite13>().AEGP_GetLayerID(LayerHandle(), &id), 513);
    // The seed -7 survives, so a failing call writes nothing.
    EXPECT_EQ(id, -7);
    // A null layer is refused without any injection and also leaves id untouched.
    EXPECT_NE(m_suites.Get<AEGP_LayerSuite13>().AEGP_GetLayerIndex(nullptr, &id), PF_Err_NONE)
        << "null layer";
    EXPECT_EQ(id, -7);
    AEGP_EffectRefH none = nullptr;
    // The layer has effects at positions 0 and 1 only, so index 2 is out of range and the out
    // reference stays null.
    EXPECT_EQ(m_suites.Get<AEGP_EffectSuite3>().AEGP_GetLayerEffectByIndex(0, LayerHandle(), 2, &none),
              PF_Err_INVALID_INDEX);
    EXPECT_EQ(none, nullptr);
}

// A failure can wait for a chosen call: the calls before it are served, every one from it on fails.
TEST_F(ProjectSuitesTest, AnInjectedFailureCanBeginAtAChosenCall) {
    // With a start of 2, the first two calls are served, and the third and every later one fail
    // with 513.
    m_host.ProjectApi().FailFunction("AEGP_GetLayerID", 513, 2);
    const AEGP_LayerSuite13& layers = m_suites.Get<AEGP_LayerSuite13>();
    AEGP_LayerIDVal id = -7;
    for (PF_Err expected : {PF_Err(PF_Err_NONE), PF_Err(PF_Err_NONE), PF_Err(513), PF_Err(513)})
        EXPECT_EQ(layers.AEGP_GetLayerID(LayerHandle(), &id), expected);
    m_host.ProjectApi().ClearFailures();
    // After ClearFailures the call is served again.
    EXPECT_EQ(layers.AEGP_GetLayerID(LayerHandle(), &id), PF_Err_NONE);
}

TEST(ParamStream, KeyframesHoldTheirValueUntilTheNext) {
    aehost::ParamStream stream;
    stream.value = 9;
    // Without keyframes, ValueAt returns value at any time.
    EXPECT_DOUBLE_EQ(stream.ValueAt(5), 9);
    stream.keyframes = {{{1, 1}, 10}, {{3, 1}, 30}};
    struct Case {
        double seconds;
        double value;
    };
    // Keyframes of 10 at 1 s and 30 at 3 s. At 0 s, before the first keyframe, ValueAt reads 10;
    // at 2.9 s it still holds 10; at 3 s it switches to 30; and at 100 s, past the last keyframe,
    // it keeps 30.
    for (const Case& c : {Case{0, 10}, Case{1, 10}, Case{2.9, 10}, Case{3, 30}, Case{100, 30}}) {
        EXPECT_DOUBLE_EQ(stream.ValueAt(c.seconds), c.value) << c.seconds;
    }
}

// The records read back from the test module's GeneralCallAt; this layout has to match the
// module's own for the returned fields to read correctly.
struct GeneralCallRecord {
    A_long kind;
    PF_ProgPtr effectRef;
};

// The generic call reaches the entry point of the effect whose instances carry the instance's key, with
// the caller's command and extra; an instance of no loaded effect or an unknown reference is refused.
TEST_F(ProjectSuitesTest, EffectCallGenericCallsTheInstancesEffect) {
    aehost::EffectModule& logger = m_host.LoadEffect(aehost::TestModulePath("aehost_ui_event_module"));
    const auto count = logger.Module().Function<std::size_t (*)()>("GeneralCallCount");
    const auto at = logger.Module().Function<GeneralCallRecord (*)(std::size_t)>("GeneralCallAt");
    // The module's call count may already be non-zero, so later checks count from first.
    const std::size_t first = count();
    const AEGP_EffectSuite3& effects = m_suites.Get<AEGP_EffectSuite3>();
    const A_Time time{0, 1};
    A_long extra[2] = {7, 0};
    AEGP_EffectRefH logged = EffectRef(0);
    // extra[0] = 7 comes back as the record's kind, and the effect reference the module saw is the
    // instance's own PF reference.
    EXPECT_EQ(effects.AEGP_EffectCallGeneric(0, logged, &time, PF_Cmd_COMPLETELY_GENERAL, extra),
              PF_Err_NONE);
    ASSERT_EQ(count(), first + 1);
    EXPECT_EQ(at(first).kind, 7);
    EXPECT_EQ(at(first).effectRef, aehost::ProjectSuites::EffectRefFor(*m_layer->effects[0]));

    AEGP_EffectRefH unloaded = EffectRef(1);
    // The second effect belongs to no loaded module, so the call is refused.
    EXPECT_EQ(effects.AEGP_EffectCallGeneric(0, unloaded, &time, PF_Cmd_COMPLETELY_GENERAL, extra),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(effects.AEGP_DisposeEffect(unloaded), PF_Err_NONE);
    // The injected failure wins even after the reference is disposed: both calls return
    // PF_Err_OUT_OF_MEMORY.
    m_host.ProjectApi().FailFunction("AEGP_EffectCallGeneric", PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(effects.AEGP_EffectCallGeneric(0, logged, &time, PF_Cmd_COMPLETELY_GENERAL, extra),
              PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(effects.AEGP_DisposeEffect(logged), PF_Err_NONE);
    EXPECT_EQ(effects.AEGP_EffectCallGeneric(0, logged, &time, PF_Cmd_COMPLETELY_GENERAL, extra),
              PF_Err_OUT_OF_MEMORY);
    m_host.ProjectApi().ClearFailures();
    // With failures cleared, the disposed reference is refused as a bad parameter.
    EXPECT_EQ(effects.AEGP_EffectCallGeneric(0, logged, &time, PF_Cmd_COMPLETELY_GENERAL, extra),
              PF_Err_BAD_CALLBACK_PARAM);
    // Neither the refused calls nor the injected failures reached the module.
    EXPECT_EQ(count(), first + 1) << "refused calls reach no effect";
    EXPECT_EQ(m_host.ProjectApi().Violations().size(), 1u) << "a disposed reference is misuse";
}

}  // namespace

namespace {

TEST_F(ProjectSuitesTest, UndoGroupsAreRecordedPerCallWithTheirNesting) {
    const AEGP_UtilitySuite6& utility = m_suites.Get<AEGP_UtilitySuite6>();
    aehost::ProjectSuites& api = m_host.ProjectApi();
    // BeginEffectCall and EndEffectCall bracket one effect call, and groups started between them
    // share that call's number.
    api.BeginEffectCall();
    EXPECT_EQ(utility.AEGP_StartUndoGroup("outer"), PF_Err_NONE);
    EXPECT_EQ(utility.AEGP_StartUndoGroup("inner"), PF_Err_NONE);
    EXPECT_EQ(api.OpenUndoDepth(), 2);
    EXPECT_EQ(utility.AEGP_EndUndoGroup(), PF_Err_NONE);
    EXPECT_EQ(utility.AEGP_EndUndoGroup(), PF_Err_NONE);
    api.EndEffectCall();
    api.BeginEffectCall();
    EXPECT_EQ(utility.AEGP_StartUndoGroup(""), PF_Err_NONE);
    EXPECT_EQ(utility.AEGP_EndUndoGroup(), PF_Err_NONE);
    api.EndEffectCall();
    // Outside any call a null name is refused, while an empty name was accepted above.
    EXPECT_NE(utility.AEGP_StartUndoGroup(nullptr), PF_Err_NONE) << "a group needs a name, even an empty one";
    const auto groups = api.UndoGroups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "outer");
    // Depth counts from 1 for the outermost group.
    EXPECT_EQ(groups[0].depth, 1);
    EXPECT_EQ(groups[1].depth, 2);
    EXPECT_EQ(groups[0].call, groups[1].call) << "one call";
    EXPECT_NE(groups[2].call, groups[0].call) << "the next call";
    // Call numbers are non-zero.
    EXPECT_NE(groups[2].call, 0);
}

TEST_F(ProjectSuitesTest, KeyframesOfAPlainStreamInterpolateAndUndo) {
    AEGP_EffectRefH effect = EffectRef(1);
    const auto& streams = m_suites.Get<AEGP_StreamSuite7>();
    const auto& keys = m_suites.Get<AEGP_KeyframeSuite4>();
    AEGP_StreamRefH stream = nullptr;
    ASSERT_EQ(streams.AEGP_GetNewEffectStreamByIndex(0, effect, 1, &stream), PF_Err_NONE);
    EXPECT_EQ(m_suites.Get<AEGP_UtilitySuite6>().AEGP_StartUndoGroup("keys"), PF_Err_NONE);
    AEGP_KeyframeIndex first = -1, second = -1;
    const A_Time t0{0, 1}, t1{96, 24};
    // The keyframe at 96/24 = 4 s is inserted first, then the one at 0 s, which takes index 0 and
    // pushes the other to index 1.
    ASSERT_EQ(keys.AEGP_InsertKeyframe(stream, AEGP_LTimeMode_LayerTime, &t1, &second), PF_Err_NONE);
    ASSERT_EQ(keys.AEGP_InsertKeyframe(stream, AEGP_LTimeMode_LayerTime, &t0, &first), PF_Err_NONE);
    EXPECT_EQ(first, 0);
    AEGP_StreamValue2 value{};
    value.val.one_d = 10;
    ASSERT_EQ(keys.AEGP_SetKeyframeValue(stream, 0, &value), PF_Err_NONE);
    value.val.one_d = 30;
    ASSERT_EQ(keys.AEGP_SetKeyframeValue(stream, 1, &value), PF_Err_NONE);
    EXPECT_EQ(m_suites.Get<AEGP_UtilitySuite6>().AEGP_EndUndoGroup(), PF_Err_NONE);
    A_Time time{};
    ASSERT_EQ(keys.AEGP_GetKeyframeTime(stream, 1, AEGP_LTimeMode_LayerTime, &time), PF_Err_NONE);
    // The time reads back as 96 in scale 24, not converted to another scale.
    EXPECT_EQ(time.value, 96) << "a keyframe keeps its own time scale";
    EXPECT_EQ(time.scale, 24u);
    struct Case {
        A_Time at;
        AEGP_KeyframeInterpolationType out;
        double value;
    };
    // With 10 at 0 s and 30 at 4 s: linear gives 20 at 2 s and 15 at 1 s. Hold gives 10. Bezier
    // gives 20 at 2 s and 10 + 20 * 0.15625 = 13.125 at 1 s. At 9 s, past the last keyframe, the
    // value holds 30.
    for (const Case& c :
         {Case{{2, 1}, AEGP_KeyInterp_LINEAR, 20}, Case{{1, 1}, AEGP_KeyInterp_LINEAR, 15},
          Case{{2, 1}, AEGP_KeyInterp_HOLD, 10}, Case{{2, 1}, AEGP_KeyInterp_BEZIER, 20},
          Case{{1, 1}, AEGP_KeyInterp_BEZIER, 10 + 20 * 0.15625}, Case{{9, 1}, AEGP_KeyInterp_HOLD, 30}}) {
        // Only keyframe 0's out interpolation changes per case, while its in interpolation stays
        // linear.
        ASSERT_EQ(keys.AEGP_SetKeyframeInterpolation(stream, 0, AEGP_KeyInterp_LINEAR, c.out), PF_Err_NONE);
        AEGP_StreamValue2 read{};
        ASSERT_EQ(streams.AEGP_GetNewStreamValue(0, stream, AEGP_LTimeMode_LayerTime, &c.at, 0, &read),
                  PF_Err_NONE);
        EXPECT_DOUBLE_EQ(read.val.one_d, c.value) << c.at.value << "/" << c.at.scale << " out " << c.out;
        streams.AEGP_DisposeStreamValue(&read);
    }
    // An interpolation value of 9 is refused.
    EXPECT_EQ(keys.AEGP_SetKeyframeInterpolation(stream, 0, 9, 9), PF_Err_BAD_CALLBACK_PARAM);
    // Only keyframe indexes 0 and 1 exist.
    EXPECT_EQ(keys.AEGP_GetKeyframeTime(stream, 2, AEGP_LTimeMode_LayerTime, &time), PF_Err_INVALID_INDEX);
    // A later group that changes nothing (bookkeeping on an idle call) is no undo step of its own.
    EXPECT_EQ(m_suites.Get<AEGP_UtilitySuite6>().AEGP_StartUndoGroup("idle"), PF_Err_NONE);
    EXPECT_EQ(m_suites.Get<AEGP_UtilitySuite6>().AEGP_EndUndoGroup(), PF_Err_NONE);
    // Undo reverts the "keys" group, not the idle one, removing both keyframes it inserted.
    ASSERT_TRUE(m_host.ProjectApi().Undo());
    A_long count = -1;
    EXPECT_EQ(keys.AEGP_GetStreamNumKFs(stream, &count), PF_Err_NONE);
    EXPECT_EQ(count, 0) << "the group's keyframes are gone";
    EXPECT_EQ(streams.AEGP_DisposeStream(stream), PF_Err_NONE);
    EXPECT_EQ(m_suites.Get<AEGP_EffectSuite3>().AEGP_DisposeEffect(effect), PF_Err_NONE);
}

// Undo reverts the last named group that changed a stream, with the anonymous groups after it; groups
// that change nothing leave no step.
TEST_F(ProjectSuitesTest, AnUndoStepIsTheLastNamedGroupThatChangedWithTheAnonymousOnesAfterIt) {
    AEGP_EffectRefH effect = EffectRef(1);
    const auto& streams = m_suites.Get<AEGP_StreamSuite7>();
    const auto& keys = m_suites.Get<AEGP_KeyframeSuite4>();
    const auto& utility = m_suites.Get<AEGP_UtilitySuite6>();
    AEGP_StreamRefH first = nullptr, second = nullptr;
    ASSERT_EQ(streams.AEGP_GetNewEffectStreamByIndex(0, effect, 1, &first), PF_Err_NONE);
    ASSERT_EQ(streams.AEGP_GetNewEffectStreamByIndex(0, effect, 2, &second), PF_Err_NONE);
    // Each group inserts one keyframe at 0 s into one stream, so every call makes a group that
    // changed something.
    const auto insertIn = [&](const char* group, AEGP_StreamRefH stream) {
        ASSERT_EQ(utility.AEGP_StartUndoGroup(group), PF_Err_NONE);
        const A_Time t0{0, 1};
        AEGP_KeyframeIndex index = -1;
        ASSERT_EQ(keys.AEGP_InsertKeyframe(stream, AEGP_LTimeMode_LayerTime, &t0, &index), PF_Err_NONE);
        ASSERT_EQ(utility.AEGP_EndUndoGroup(), PF_Err_NONE);
    };
    const auto keyCount = [&](AEGP_StreamRefH stream) {
        A_long count = -1;
        EXPECT_EQ(keys.AEGP_GetStreamNumKFs(stream, &count), PF_Err_NONE);
        return count;
    };
    insertIn("keys", first);
    insertIn("", second);
    // An anonymous group and a named group, neither of which changes anything.
    for (const char* name : {"", "named but empty"}) {
        ASSERT_EQ(utility.AEGP_StartUndoGroup(name), PF_Err_NONE);
        ASSERT_EQ(utility.AEGP_EndUndoGroup(), PF_Err_NONE);
    }
    ASSERT_TRUE(m_host.ProjectApi().Undo());
    EXPECT_EQ(keyCount(first), 0) << "the named group is undone";
    EXPECT_EQ(keyCount(second), 0) << "with the anonymous one after it";
    // Only one step was recorded, so a second Undo returns false.
    EXPECT_FALSE(m_host.ProjectApi().Undo()) << "one step";
    EXPECT_EQ(streams.AEGP_DisposeStream(first), PF_Err_NONE);
    EXPECT_EQ(streams.AEGP_DisposeStream(second), PF_Err_NONE);
    EXPECT_EQ(m_suites.Get<AEGP_EffectSuite3>().AEGP_DisposeEffect(effect), PF_Err_NONE);
}

TEST_F(ProjectSuitesTest, StreamSuiteSevenAndNineAreOneRecord) {
    // Both suite versions resolve to the same record address.
    EXPECT_EQ(static_cast<const void*>(&m_suites.Get<AEGP_StreamSuite7>()),
              static_cast<const void*>(&m_suites.Get<AEGP_StreamSuite9>()));
}

}  // namespace
