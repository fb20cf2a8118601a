// The keyframe, undo, state and stream helpers through the headless host with the real Daubrix.so: the
// arbitrary values they write are made, copied, blended and compared by the effect's own callbacks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AeHostTest.h"
#include "ParamPositions.h"
#include "TavrinEntityStore.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/ProjectFile.h"
#include "foundation/OXLDSerializedData.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "foundation/OXLD_Utilities.h"
#include "paint/TavrinValueLayout.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/TavrinStreamAccess.h"
#include "shell/TavrinStrokeFrames.h"
#include "shell/Tavrin_global_access.h"

namespace {

using tavrin::kParamEffectDataState;
using tavrin::kParamFrameCacheMesser;
using tavrin::kParamPaintKeyframes;

// Each test applies Daubrix to a new layer, touches the instance and builds in-data at 48 ticks of
// a 24-per-second scale, that is 2 s. It then fills a KeyInfo whose effect is the instance's own,
// so every helper below acts on the stream values stored on this one instance.
class KeyframeHelpersTest : public aehost::AeHostTest {
  protected:
    // Order matters here: the instance must exist and be touched before its in-data is made, and
    // GetCurrent needs that in-data to find the effect the KeyInfo will carry.
    void SetUp() override {
        m_instance = ApplyDaubrixOnNewLayer(m_effect, &m_layer);
        ASSERT_NE(m_instance, nullptr);
        ASSERT_EQ(aehost::Touch(m_host, *m_effect, *m_instance), PF_Err_NONE);
        m_in = m_host.MakeInData(*m_effect, m_instance);
        // 48 ticks at a scale of 24 is 2 s; a time step of 1 is one tick at that scale.
        m_in.current_time = 48;
        m_in.time_scale = 24;
        m_in.time_step = 1;
        m_effectObj.GetCurrent(&m_in);
        ASSERT_NE(m_effectObj.effect, nullptr);
        // FillKeyInfoBasicData runs first and the effect is set after it, so the KeyInfo names the
        // effect this fixture holds.
        FillKeyInfoBasicData(&m_in, &m_out, m_key);
        m_key.effect = m_effectObj.effect;
    }
    void TearDown() override {
        // Closed first because some tests leave the request's undo group open (SetFrameByTime,
        // SerializeData); with nothing open the call does nothing, as the undo test shows.
        EndUndoGroup(m_key);
        DisposeKeyInfoBasicData(&m_in, m_key);
        // The effect reference is released before the effect is unloaded.
        m_effectObj.Release();
        EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
        AeHostTest::TearDown();
    }
    // A reference into the host's stored stream, so tests can read or edit keyframes, flags, names
    // and definitions directly, behind the helpers' backs.
    aehost::ParamStream& Stream(A_long position) { return m_instance->params[std::size_t(position)]; }
    // Reads the entity UID of the keyframe value the effect itself picks for that time; the paint
    // keyframe stream is the default.
    uint64_t EntityAt(const A_Time& time, A_long position = kParamPaintKeyframes) {
        return GetFrameKeyframeByTime(&m_in, m_key.effect, time, position).entityUID;
    }
    // Asserts success so later expectations rest on a keyframe that was really written.
    void SetKey(const A_Time& time, uint64_t uid) {
        ASSERT_EQ(SetFrameKeyframe(&m_in, m_key.effect, time, uid, 0, kParamPaintKeyframes), PF_Err_NONE);
    }
    void WriteState(uint64_t stateUID, uint64_t glimmetUID) {
        // The state value is laid into a 72-byte buffer and written as the arbitrary bytes of the
        // effect data state stream.
        uint8_t bytes[72];
        WriteStateValue(bytes, {stateUID, glimmetUID});
        ASSERT_EQ(SetArbParamBytes(&m_in, m_key.effect, kParamEffectDataState, bytes), PF_Err_NONE);
    }

    aehost::EffectModule* m_effect = nullptr;
    aehost::Layer* m_layer = nullptr;
    aehost::EffectInstance* m_instance = nullptr;
    PF_InData m_in{};
    PF_OutData m_out{};
    // Built from the host's basic suite; m_host lives in the base fixture, so it exists before
    // this member is constructed.
    OX_AE_EffectObj m_effectObj{m_host.Basic()};
    KeyInfo m_key;
};

TEST_F(KeyframeHelpersTest, SetFrameKeyframeThenGetFrameKeyframeByTime) {
    // {48, 24} and {2, 1} are both 2 s, and {4, 1} is 96 ticks at 24, so the cases below can ask
    // in any scale.
    SetKey({48, 24}, 111);
    SetKey({4, 1}, 222);
    ASSERT_EQ(Stream(kParamPaintKeyframes).keyframes.size(), 2u);
    struct Case {
        const char* what;
        A_Time time;
        uint64_t entity;
    };
    const Case cases[] = {
        {"at the first keyframe, asked in seconds", {2, 1}, 111},
        {"at the first keyframe, asked at 30 fps", {60, 30}, 111},
        {"before all keyframes", {0, 1}, 111},
        {"between them: the effect's interpolation keeps the earlier", {72, 24}, 111},
        {"one tick before the second", {95, 24}, 111},
        {"at the second, asked in frames", {96, 24}, 222},
        {"after the last", {10, 1}, 222},
    };
    // Before the first keyframe the first one answers, and between keyframes the earlier one holds
    // until the exact tick of the next: 95/24 still gives 111, 96/24 gives 222.
    for (const Case& c : cases) EXPECT_EQ(EntityAt(c.time), c.entity) << c.what;
    EXPECT_EQ(EntityAt({2, 1}, tavrin::kParamFillKeyframes), 0u) << "the fill stream has no keyframes";
}

TEST_F(KeyframeHelpersTest, FramesAreFoundOnlyOnTheTwoPaintStreamsWithAStore) {
    SetKey({2, 1}, 0x51);
    // Without the monitor loaded there is no store, so no frame comes back even where a keyframe
    // exists.
    EXPECT_EQ(GetFrameByTime(m_key, {2, 1}, kParamPaintKeyframes), nullptr) << "no monitor, no store";
    EXPECT_EQ(GetFrameByTime(m_key, {2, 1}, tavrin::kParamOnionEnable), nullptr)
        << "no store for other streams";
    // A null frame still writes a keyframe, one whose entity is 0, and opens the request's undo
    // group, which TearDown closes.
    EXPECT_EQ(SetFrameByTime(m_key, {3, 1}, nullptr, kParamPaintKeyframes), PF_Err_NONE);
    EXPECT_EQ(EntityAt({3, 1}), 0u) << "a frame without paint";
    EXPECT_EQ(m_host.ProjectApi().OpenUndoDepth(), 1) << "SetFrameByTime opens the request's group";
}

TEST_F(KeyframeHelpersTest, GatherSelfCollectsEveryPaintKeyframeAndEmptiesTheVectorFirst) {
    SetKey({1, 24}, 0x101);
    SetKey({4, 24}, 0x104);
    SetKey({9, 24}, 0x109);
    ASSERT_EQ(SetFrameKeyframe(&m_in, m_key.effect, {2, 24}, 0x202, 0, tavrin::kParamFillKeyframes),
              PF_Err_NONE);
    OX_Vector<uint64_t> uids;  // no memory of its own yet
    // Append, Reset, Append leaves one stale entry, so the expected result of exactly three UIDs
    // proves the gather empties the vector before filling it.
    uids.Append(0xDEAD);
    uids.Reset();
    uids.Append(0xDEAD);
    ASSERT_EQ(GatherSelfFramePaintKeyframeValues(&m_in, uids), PF_Err_NONE);
    const std::vector<uint64_t> got(uids.items, uids.items + uids.size);
    EXPECT_EQ(got, (std::vector<uint64_t>{0x101, 0x104, 0x109})) << "fill keyframes are not frame paint";
}

TEST_F(KeyframeHelpersTest, SettingAKeyframeAtAnExistingTimeReplacesItsValue) {
    SetKey({48, 24}, 1);
    // Same instant as {48, 24}, so the keyframe count stays at one and the later value wins.
    SetKey({2, 1}, 2);  // the same instant in another scale
    ASSERT_EQ(Stream(kParamPaintKeyframes).keyframes.size(), 1u);
    EXPECT_EQ(EntityAt({48, 24}), 2u);
}

TEST_F(KeyframeHelpersTest, AFailedSetFrameKeyframeIsReported) {
    for (const char* function :
         {"AEGP_GetNewEffectStreamByIndex", "AEGP_InsertKeyframe", "AEGP_SetKeyframeValue"}) {
        // Each named host call fails in turn with 513; SetFrameKeyframe must hand back that same
        // code.
        m_host.ProjectApi().FailFunction(function, 513);
        EXPECT_EQ(SetFrameKeyframe(&m_in, m_key.effect, {48, 24}, 9, 0, kParamPaintKeyframes), 513)
            << function;
        m_host.ProjectApi().ClearFailures();
    }
    // The first allocation fails, which is the handle for the keyframe value, so the write cannot
    // go on.
    m_host.Memory().FailNthAllocation(1);
    EXPECT_NE(SetFrameKeyframe(&m_in, m_key.effect, {48, 24}, 9, 0, kParamPaintKeyframes), PF_Err_NONE)
        << "no handle for the value";
}

// What keys paint asks which entity a time's keyframe names: a host call of the read that fails is its
// error, never "no paint there".
TEST_F(KeyframeHelpersTest, AFailedReadOfTheEntityNamedIsAnErrorNotAFrameWithoutPaint) {
    SetKey({48, 24}, 7);
    for (const char* function :
         {"AEGP_GetNewEffectStreamByIndex", "AEGP_GetStreamNumKFs", "AEGP_GetKeyframeTime",
          "AEGP_GetKeyframeInterpolation", "AEGP_GetNewStreamValue"}) {
        SCOPED_TRACE(function);
        m_host.ProjectApi().FailFunction(function, 513);
        // Starts at 99 so the check below shows a failed read sets the result to 0 rather than
        // leaving an earlier value.
        uint64_t named = 99;
        EXPECT_EQ(EntityNamedAt(m_key, {48, 24}, kParamPaintKeyframes, named), 513);
        EXPECT_EQ(named, 0u);
        m_host.ProjectApi().ClearFailures();
    }
    uint64_t named = 0;
    EXPECT_EQ(EntityNamedAt(m_key, {48, 24}, kParamPaintKeyframes, named), PF_Err_NONE);
    EXPECT_EQ(named, 7u);
}

// Emptying the paint at a time on a stream whose keyframes cannot be counted writes nothing and gives the
// host's error: the stream's static value would leave the keyframe's paint in place.
TEST_F(KeyframeHelpersTest, EmptyingPaintWhoseKeyframesCannotBeCountedWritesNothing) {
    uint8_t value[kKeyframeValueSize] = {};
    // The stream's static value names entity 5 before any keyframe exists; the keyframe at 2 s
    // then names 7.
    WriteKeyframeValue(value, {5, 0});
    ASSERT_EQ(SetArbParamBytes(&m_in, m_key.effect, kParamPaintKeyframes, value), PF_Err_NONE);
    SetKey({48, 24}, 7);
    // With the keyframe count unreadable, SetEmptyFrameKeyframe cannot tell keyframe from static
    // value, and it must return the host's error.
    m_host.ProjectApi().FailFunction("AEGP_GetStreamNumKFs", 513);
    EXPECT_EQ(SetEmptyFrameKeyframe(&m_in, m_key.effect, {48, 24}, kParamPaintKeyframes), 513);
    m_host.ProjectApi().ClearFailures();
    uint8_t staticValue[kKeyframeValueSize] = {};
    // Copies the stream definition's static value out; at least kArbMinValueSize bytes must come
    // back for the UID read below to mean anything.
    ASSERT_GE(CopyValueHandle(m_in.pica_basicP, Stream(kParamPaintKeyframes).def.u.arb_d.value, staticValue,
                              sizeof staticValue),
              kArbMinValueSize);
    EXPECT_EQ(ReadU64(staticValue, kArbContentUIDOffset), 5u) << "no static value written";
    EXPECT_EQ(EntityAt({48, 24}), 7u) << "the keyframe's paint";
}

TEST_F(KeyframeHelpersTest, InterpolationTableOverHostKeyframesInOtherTimeScales) {
    // Keyframes at 1 s, 3 s and 5 s, each given in a different time scale.
    SetKey({24, 24}, 1);  // 1 s
    SetKey({90, 30}, 2);  // 3 s
    SetKey({5, 1}, 3);    // 5 s
    auto& frames = Stream(kParamPaintKeyframes).keyframes;
    // The middle keyframe holds on its way out, so the span from 3 s to 5 s holds while 1 s to 3 s
    // stays linear.
    frames[1].outInterp = AEGP_KeyInterp_HOLD;
    struct Case {
        const char* what;
        A_Time time;
        int result;
    };
    // As these cases show, 2 is returned at a keyframe, 0 over a linear span or after the last
    // keyframe, and 1 over a held span; {3001, 1000} is one tick past 3 s and already holding.
    const Case cases[] = {
        {"at 1 s asked at 30 fps", {30, 30}, 2},
        {"at 3 s asked in frames of 24", {72, 24}, 2},
        {"between 1 s and 3 s, linear", {48, 24}, 0},
        {"between 3 s and 5 s, holding", {4, 1}, 1},
        {"after 5 s, linear out", {150, 25}, 0},
        {"one tick after 3 s at 1000 per second", {3001, 1000}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFrameInterpolationByTime(&m_in, m_key.effect, c.time, kParamPaintKeyframes), c.result)
            << c.what;
    }
    // A Bezier way into the third keyframe also gives 1 even though the second now leaves
    // linearly.
    frames[2].inInterp = AEGP_KeyInterp_BEZIER;
    frames[1].outInterp = AEGP_KeyInterp_LINEAR;
    EXPECT_EQ(GetFrameInterpolationByTime(&m_in, m_key.effect, {4, 1}, kParamPaintKeyframes), 1)
        << "into Bezier";
    EXPECT_EQ(GetFrameInterpolationByTime(&m_in, m_key.effect, {4, 1}, tavrin::kParamFillKeyframes), 0)
        << "no keyframes";
}

TEST_F(KeyframeHelpersTest, OneUndoGroupPerRequestNamedDaubrixOrAnonymous) {
    StartUndoGroup(m_key);
    // A second start in the same request opens nothing more: depth stays 1.
    StartUndoGroup(m_key);
    EXPECT_EQ(m_host.ProjectApi().OpenUndoDepth(), 1) << "a request opens its group once";
    EndUndoGroup(m_key);
    EndUndoGroup(m_key);  // nothing open: nothing happens
    EXPECT_EQ(m_host.ProjectApi().OpenUndoDepth(), 0);
    // With the anonymous flag set the group's name is empty instead of "Daubrix".
    m_key.anonymousUndo = 1;
    StartUndoGroup(m_key);
    EndUndoGroup(m_key);
    const auto groups = m_host.ProjectApi().UndoGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "Daubrix");
    EXPECT_EQ(groups[1].name, "");
    EXPECT_EQ(groups[1].depth, 1);
}

TEST_F(KeyframeHelpersTest, HostUndoRevertsTheKeyframesAndNamesOfTheLastGroup) {
    // Written before any group is open, so undo must bring this value back, not remove the
    // keyframe.
    SetKey({1, 1}, 10);  // outside any group: not part of the step
    // Opens the request's group and adds a keyframe at 2 s inside it; the next line changes the 1
    // s value to 11 inside the same group.
    SetFrameByTime(m_key, {2, 1}, nullptr, kParamPaintKeyframes);
    SetKey({1, 1}, 11);
    AEGP_SuiteHandler suites(m_host.Basic());
    AEGP_StreamRefH stream = nullptr;
    ASSERT_EQ(suites.Get<AEGP_StreamSuite7>().AEGP_GetNewEffectStreamByIndex(
                  0, m_key.effect, tavrin::kParamStrokeIdentifier, &stream),
              PF_Err_NONE);
    const std::string before = Stream(tavrin::kParamStrokeIdentifier).name;
    // The stroke identifier lives in the stream's name; renaming it to "777" makes GetCureUID read
    // 777.
    EXPECT_EQ(suites.Get<AEGP_DynamicStreamSuite5>().AEGP_SetStreamName(stream, "777"), PF_Err_NONE);
    suites.Get<AEGP_StreamSuite7>().AEGP_DisposeStream(stream);
    EXPECT_EQ(GetCureUID(&m_in, m_key.effect), 777u);
    EndUndoGroup(m_key);
    ASSERT_EQ(Stream(kParamPaintKeyframes).keyframes.size(), 2u);
    // One undo removes the 2 s keyframe, restores 10 at 1 s and restores the old name together; a
    // second undo finds nothing.
    ASSERT_TRUE(m_host.ProjectApi().Undo());
    EXPECT_EQ(Stream(kParamPaintKeyframes).keyframes.size(), 1u);
    EXPECT_EQ(EntityAt({1, 1}), 10u) << "the keyframe's value before the group";
    EXPECT_EQ(Stream(tavrin::kParamStrokeIdentifier).name, before);
    EXPECT_FALSE(m_host.ProjectApi().Undo()) << "one step";
}

TEST_F(KeyframeHelpersTest, FrameCacheMesserUpperMakesTheHostDropCachedFrames) {
    // The instance counts how often the host drops its cached frames; each changed value on the
    // cache messer stream adds one.
    const long drops = m_instance->frameCacheDrops;
    ASSERT_EQ(FrameCacheMesserUpper(&m_in, m_key.effect), PF_Err_NONE);
    // Each call writes a fresh nonzero value, read back here at 0 s, inside its own anonymous
    // group that is opened and closed around the write.
    const uint64_t first = EntityAt({0, 1}, kParamFrameCacheMesser);
    ASSERT_EQ(FrameCacheMesserUpper(&m_in, m_key.effect), PF_Err_NONE);
    const uint64_t second = EntityAt({0, 1}, kParamFrameCacheMesser);
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second) << "two calls write two values";
    EXPECT_EQ(m_instance->frameCacheDrops, drops + 2);
    const auto groups = m_host.ProjectApi().UndoGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "") << "anonymous, opened and closed around the write";
    EXPECT_EQ(m_host.ProjectApi().OpenUndoDepth(), 0);
    // The first reset changes the value and adds one drop; the second writes the same value, so
    // the count stays at drops + 3 and no group is added.
    ASSERT_EQ(FrameCacheMesserUpperReset(&m_in, m_key.effect), PF_Err_NONE);
    ASSERT_EQ(FrameCacheMesserUpperReset(&m_in, m_key.effect), PF_Err_NONE);
    EXPECT_EQ(m_instance->frameCacheDrops, drops + 3) << "the same value twice changes nothing";
    EXPECT_EQ(m_host.ProjectApi().UndoGroups().size(), 2u) << "the reset opens no group";
}

TEST_F(KeyframeHelpersTest, DeserializeDataMatrix) {
    TavrinRenderData& data = *RenderDataOf(m_key);
    // The render data already holds state 100, so writing state 100 next tests the unchanged case.
    data.stateUID = 100;
    const TavrinSampleArrayRepository* initial = data.sampleRepository.get();

    WriteState(100, 555);
    DeserializeData(m_key);
    // Same state: the glimmet UID 555 is never read, so glimmetPaintUID stays 0 and the repository
    // is the same object.
    EXPECT_EQ(data.glimmetPaintUID, 0u) << "same state: the glimmet paint is not looked at";
    EXPECT_EQ(data.sampleRepository.get(), initial);

    // New state but glimmet UID 0, equal to the held one, so only stateUID moves and the
    // structures stay as they were.
    WriteState(200, 0);
    DeserializeData(m_key);
    EXPECT_EQ(data.stateUID, 200u) << "new state, same glimmet paint";
    EXPECT_EQ(data.sampleRepository.get(), initial) << "structures untouched";

    // New state and a new glimmet UID 555 that names no stored entity: the UID is kept and
    // repository, lookup table and meshes all end up empty.
    WriteState(300, 555);
    DeserializeData(m_key);
    EXPECT_EQ(data.stateUID, 300u);
    EXPECT_EQ(data.glimmetPaintUID, 555u) << "a glimmet paint that names no entity";
    EXPECT_TRUE(data.sampleRepository->Empty());
    EXPECT_TRUE(data.superLUT->IsEmpty());
    EXPECT_EQ(data.supermesh->MeshCount(), 0);

    WriteState(400, 0);
    // The state cannot be read, so nothing changes: 300 and 555 remain rather than falling back to
    // a default.
    m_host.ProjectApi().FailFunction("AEGP_GetNewStreamValue", 513);
    DeserializeData(m_key);
    m_host.ProjectApi().ClearFailures();
    EXPECT_EQ(data.stateUID, 300u) << "an unreadable state is not the default state";
    EXPECT_EQ(data.glimmetPaintUID, 555u) << "the glimmet paint stays";
}

// Glimmet paint in the monitor's store, named by a new state: its samples become one mesh per mesh group,
// and a point on the painted surface gathers the paint laid there.
class GlimmetLoadTest : public KeyframeHelpersTest {
  protected:
    // Creates a private data folder and points DAUBRIX_DATA_HOME at it before loading the monitor,
    // then runs the base setup so the effect's global setup finds the monitor's stores.
    void SetUp() override {
        // mkdtemp needs a writable char array whose XXXXXX it replaces in place.
        char folder[] = "/tmp/daubrix_glimmet_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        setenv("DAUBRIX_DATA_HOME", folder, 1);
        ASSERT_EQ(m_host.General().Load(aehost::PluginPath("Daubrix_monitor")), PF_Err_NONE);
        KeyframeHelpersTest::SetUp();
    }
    void TearDown() override {
        // The effect is unloaded first, then the folder the monitor wrote to is removed.
        KeyframeHelpersTest::TearDown();
        std::filesystem::remove_all(m_folder);
    }
    std::filesystem::path m_folder;
};

TEST_F(GlimmetLoadTest, ALoadedGlimmetPaintBecomesMeshesThatAnswerForThePaintedSurface) {
    TavrinGlimmetStore* store = nullptr;
    {
        // The global data stays locked only inside this block; the store pointer is copied out for
        // use after the lock ends.
        LockedGlobalData global(&m_in);
        ASSERT_NE(global.Get(), nullptr);
        store = global.Get()->glimmetStore;
    }
    ASSERT_NE(store, nullptr) << "the monitor's glimmet store";
    auto* paint = static_cast<TavrinGlimmetPaintData*>(store->NewItem());
    ASSERT_NE(paint, nullptr);
    const int32_t cells[2] = {3, 2};  // a 3 x 3 block of group 1, then a 2 x 2 block of group 2
    // Room for 3 × 3 + 2 × 2 = 13 samples.
    paint->SerializePreOps(cells[0] * cells[0] + cells[1] * cells[1]);
    ASSERT_NE(paint->samples, nullptr);
    int32_t next = 0;
    for (int32_t group = 0; group < 2; ++group) {
        for (int32_t i = 0; i < cells[group] * cells[group]; ++i) {
            tavrin::TavrinGlimmetSampleData& s = *paint->GetSample(next++);
            s = {};
            // Group 2's cells are shifted 10 columns right so its block never touches group 1's;
            // cells lie 0.01 apart, so group 1 covers x and y from 0.20 to 0.22.
            s.cellX = int16_t(i % cells[group] + 10 * group);
            s.cellY = int16_t(i / cells[group]);
            s.red = 0.25f + 0.5f * float(group);
            s.alpha = s.strength = 1.0f;
            s.refX = 0.2f + 0.01f * float(s.cellX);
            s.refY = 0.2f + 0.01f * float(s.cellY);
            s.refZ = 0.5f;
            s.radius = 0.008f;
            s.radiusSquared = s.radius * s.radius;
            s.meshGroup = group + 1;
        }
    }
    // Marked loaded before being added, so DeserializeData can take the samples as they are.
    paint->loaded = 1;
    store->Add(paint);

    TavrinRenderData& data = *RenderDataOf(m_key);
    // A new state that names this paint, so DeserializeData rebuilds everything from it.
    WriteState(600, paint->identifier);
    DeserializeData(m_key);
    ASSERT_EQ(data.glimmetPaintUID, paint->identifier);
    EXPECT_EQ(data.sampleRepository->SampleCount(), 13);
    ASSERT_EQ(data.supermesh->MeshCount(), 2);
    // 8 for the 3 × 3 block and 2 for the 2 × 2 block, which matches two polygons for each square
    // between grid points (4 squares and 1 square).
    EXPECT_EQ(data.supermesh->Mesh(0).getPolygonCount(), 8);
    EXPECT_EQ(data.supermesh->Mesh(1).getPolygonCount(), 2);
    EXPECT_FALSE(data.superLUT->IsEmpty());

    TavrinSampleDispenserHolder holder(m_host.Basic());
    TavrinMeshAccessData access;
    access.dispenserHolder = &holder;
    // x = 0.215 sits between cellX 1 (0.21) and cellX 2 (0.22) on row cellY 1 (y = 0.21); with a
    // search radius of 0.005 exactly one sample is expected, a red of 0.25 from group 1.
    access.x = 0.2 + 0.015, access.y = 0.2 + 0.01, access.z = 0.5;  // between two cells of the first block
    access.searchRadius = 0.005f;
    data.supermesh->GetSamplesArray(access);
    ASSERT_EQ(access.outputSamples.size, 1);
    EXPECT_FLOAT_EQ(access.outputSamples.items[0]->red, 0.25f);
    EXPECT_EQ(access.outputSamples.items[0]->meshGroup, 1);
}

TEST_F(KeyframeHelpersTest, SerializeDataWritesOnlyWhenTheStateMovedOn) {
    TavrinRenderData& data = *RenderDataOf(m_key);
    // A state UID that differs from the stored one, so the first SerializeData writes it and
    // leaves its undo group open for the caller.
    data.stateUID = 4242;
    SerializeData(m_key);
    EXPECT_EQ(m_host.ProjectApi().OpenUndoDepth(), 1) << "left open for the caller";
    EndUndoGroup(m_key);
    bool ok = false;
    const TavrinStateValue stored = GetStateIndexes(m_key, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(stored.stateUID, 4242u);
    EXPECT_EQ(stored.glimmetPaintUID, 0u);
    // The stored state now equals the render data's, so nothing is written and no second group
    // appears.
    SerializeData(m_key);
    EXPECT_EQ(m_host.ProjectApi().UndoGroups().size(), 1u) << "nothing written the second time";
}

TEST_F(KeyframeHelpersTest, HideAndDisableFlagsChangeOnlyWhenTheyDiffer) {
    const A_long position = tavrin::kParamOnionEnable;
    EXPECT_EQ(SetParamHideState(&m_in, m_key.effect, position, true), PF_Err_NONE);
    EXPECT_EQ(SetParamDisableState(&m_in, m_key.effect, position, true), PF_Err_NONE);
    EXPECT_EQ(Stream(position).flags, AEGP_DynStreamFlag_HIDDEN | AEGP_DynStreamFlag_DISABLED);
    // With the flag update failing, a call that changes nothing still succeeds because no host
    // call is made; a call that would change the flag returns 513.
    m_host.ProjectApi().FailFunction("AEGP_SetDynamicStreamFlag", 513);
    EXPECT_EQ(SetParamHideState(&m_in, m_key.effect, position, true), PF_Err_NONE) << "no change, no call";
    EXPECT_EQ(SetParamHideState(&m_in, m_key.effect, position, false), 513);
    m_host.ProjectApi().ClearFailures();
    // Clearing only the disabled flag leaves the hidden flag set.
    EXPECT_EQ(SetParamDisableState(&m_in, m_key.effect, position, false), PF_Err_NONE);
    EXPECT_EQ(Stream(position).flags, AEGP_DynStreamFlag_HIDDEN);
}

TEST_F(KeyframeHelpersTest, OnionSkinSwitchOffWritesOnlyACheckedBox) {
    Stream(tavrin::kParamOnionEnable).value = 1;
    // Unchecks the checkbox that was set to 1.
    EXPECT_EQ(DisableOnionskinParam(&m_in, m_key.effect, true), PF_Err_NONE);
    EXPECT_EQ(Stream(tavrin::kParamOnionEnable).value, 0);
    // The box is already unchecked, so a failing value write is never reached and no error comes
    // back.
    m_host.ProjectApi().FailFunction("AEGP_SetStreamValue", 513);
    EXPECT_EQ(DisableOnionskinParam(&m_in, m_key.effect, true), PF_Err_NONE) << "unchecked: nothing written";
    m_host.ProjectApi().ClearFailures();
}

TEST_F(KeyframeHelpersTest, StrokeMergeTimeShowsDisabledAndEnabledAgain) {
    const PF_ParamDef& def = Stream(tavrin::kParamStrokeMergeTime).def;
    const double value = def.u.fs_d.value;
    // Disabling sets the disabled UI flag and the supervise flag but leaves the value alone.
    ASSERT_EQ(DisableCureTimeParam(&m_in, m_key.effect, true), PF_Err_NONE);
    EXPECT_NE(def.ui_flags & PF_PUI_DISABLED, 0);
    EXPECT_NE(def.flags & PF_ParamFlag_SUPERVISE, 0);
    EXPECT_EQ(def.u.fs_d.value, value) << "only the look changes";
    ASSERT_EQ(DisableCureTimeParam(&m_in, m_key.effect, false), PF_Err_NONE);
    EXPECT_EQ(def.ui_flags & PF_PUI_DISABLED, 0);
    // The definition cannot be fetched, so the host's 513 comes back.
    m_host.ProjectApi().FailFunction("AEGP_GetEffectParamUnionByIndex", 513);
    EXPECT_EQ(DisableCureTimeParam(&m_in, m_key.effect, true), 513);
    m_host.ProjectApi().ClearFailures();
}

TEST_F(KeyframeHelpersTest, OnlyAudioVideoLayersAreLegal) {
    // Walks every object type from AV to VECTOR; only AV is legal.
    for (A_long type = AEGP_ObjectType_AV; type <= AEGP_ObjectType_VECTOR; ++type) {
        m_layer->objectType = type;
        EXPECT_EQ(CheckIllegalLayer(&m_in), type != AEGP_ObjectType_AV) << type;
    }
    m_layer->objectType = AEGP_ObjectType_AV;
    // If the layer cannot be found the answer is illegal, not legal.
    m_host.ProjectApi().FailFunction("AEGP_GetEffectLayer", 513);
    EXPECT_TRUE(CheckIllegalLayer(&m_in)) << "unknown layers are illegal";
    m_host.ProjectApi().ClearFailures();
}

TEST_F(KeyframeHelpersTest, StrokeIdentifierComesFromTheStreamName) {
    // Covers the largest 64-bit value, a plain number, a non-number and the empty name; each must
    // give the same UID OX_ConvertStringToUID64 gives.
    for (const char* name : {"18446744073709551615", "42", "not a number", ""}) {
        Stream(tavrin::kParamStrokeIdentifier).name = name;
        EXPECT_EQ(GetCureUID(&m_in, m_key.effect), OX_ConvertStringToUID64(name)) << name;
    }
}

TEST_F(KeyframeHelpersTest, GalleryColourRenewsTheStamp) {
    const uint64_t stamp = m_key.block->gallery.galleryStamp;
    // The input is alpha, red, green, blue, so {0.25, 0.5, 0.75, 1.0} is stored as red 0.5, green
    // 0.75, blue 1.0, alpha 0.25; any colour write also renews the stamp.
    SetGalleryBrushColor(&m_in, PF_PixelFloat{0.25f, 0.5f, 0.75f, 1.0f});
    EXPECT_EQ(m_key.block->gallery.brushColor, (tavrin::GalleryColor{0.5f, 0.75f, 1.0f, 0.25f}));
    EXPECT_NE(m_key.block->gallery.galleryStamp, stamp);
}

// The names around the instance as the host tells them: the project's (its file's once saved), the
// composition's and the layer's own (a layer never renamed has none); each empty one is "unnamed".
TEST_F(KeyframeHelpersTest, NameDataHoldsTheProjectCompositionAndLayerNames) {
    AEGP_SuiteHandler suites(m_host.Basic());
    TavrinNameData names = GetNameData(&m_in, suites);
    EXPECT_EQ(names.project, kUnnamedName) << "a project never saved";
    EXPECT_EQ(names.composition, "comp");
    EXPECT_EQ(names.layer, kUnnamedName) << "a layer never renamed";
    // The process id keeps the project file name apart from other runs'; the file is removed right
    // after saving, since only the saved name matters.
    const std::string project =
        (std::filesystem::temp_directory_path() / ("daubrix_names_" + std::to_string(getpid()) + ".dbxproj"))
            .string();
    std::string error;
    ASSERT_EQ(aehost::SaveProject(m_host, *m_effect, project, error), PF_Err_NONE) << error;
    std::filesystem::remove(project);
    // A name with non-ASCII characters, checked to come back as the same UTF-8 after passing
    // through the host's UTF-16.
    m_layer->name = "Gr\u00fcn \u2192 links";
    m_layer->comp->item->name.clear();
    names = GetNameData(&m_in, suites);
    EXPECT_EQ(names.project, std::filesystem::path(project).filename().string());
    EXPECT_EQ(names.composition, kUnnamedName);
    EXPECT_EQ(names.layer, "Gr\u00fcn \u2192 links") << "UTF-8 through the host's UTF-16";
    // Without the layer neither the composition nor the layer name can be found, so both fall back
    // to kUnnamedName.
    m_host.ProjectApi().FailFunction("AEGP_GetEffectLayer", 513);
    names = GetNameData(&m_in, suites);
    EXPECT_EQ(names.composition, kUnnamedName) << "no layer, no composition";
    EXPECT_EQ(names.layer, kUnnamedName);
    m_host.ProjectApi().ClearFailures();
}

}  // namespace
