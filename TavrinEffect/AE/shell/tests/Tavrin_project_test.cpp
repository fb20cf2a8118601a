// Save and reopen: a project written by one host and opened by a fresh one, as After Effects does
// across sessions. The second load of the effect has a new session handler, so nothing of the first
// session's memory is live in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "AeHostTest.h"
#include "FlatSequenceData.h"
#include "ParamPositions.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/ProjectFile.h"
#include "foundation/OXLDSerializedData.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "foundation/OX_SessionMem.h"
#include "foundation/OX_Vector.h"
#include "paint/GeneralCallExtra.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinSessionBlock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a 72-byte state value: the default arb header, then the state UID as a u64 at offset 56
// and the glimmet UID as a u64 at offset 64. The second u64 ends exactly at byte 72.
Bytes StateValue(uint64_t stateUID, uint64_t glimmetUID) {
    Bytes value(72, 0);
    WriteDefaultArbHeader(value, false);
    WriteU64(value, 56, stateUID);
    WriteU64(value, 64, glimmetUID);
    return value;
}

// The file name is fixed per test, so a rerun overwrites what an earlier, interrupted run left
// behind.
std::string TempProject(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("daubrix_") + name + ".dbxproj")).string();
}

// One host with Daubrix.so loaded, global and parameter setup done. The host must stay declared
// before effect, because effect's initializer loads from it. On destruction the effect is unloaded
// and every leak the host reports becomes a test failure.
struct Session {
    aehost::AeHost host;
    aehost::EffectModule& effect;
    Session() : effect(host.LoadEffect(aehost::PluginPath(aehost::kDaubrixPluginName))) {
        aehost::EffectCall call;
        EXPECT_EQ(host.Call(effect, PF_Cmd_GLOBAL_SETUP, call), PF_Err_NONE);
        EXPECT_EQ(host.Call(effect, PF_Cmd_PARAMS_SETUP, call), PF_Err_NONE);
    }
    ~Session() {
        EXPECT_EQ(aehost::UnloadEffect(host, effect), PF_Err_NONE);
        for (const std::string& leak : host.Leaks()) ADD_FAILURE() << leak;
    }
    // The effect applied to a footage layer of a new composition, after its first call; null on failure.
    aehost::EffectInstance* ApplyOnPlate() {
        aehost::Project& project = host.GetProject();
        aehost::EffectInstance* instance = nullptr;
        aehost::Layer& layer = project.AddLayer(project.AddComp("comp"), &project.AddFootage("plate"));
        // If ApplyEffect fails, Touch is never reached. Either failure returns null.
        if (aehost::ApplyEffect(host, effect, layer, &instance) != PF_Err_NONE ||
            aehost::Touch(host, effect, *instance) != PF_Err_NONE)
            return nullptr;
        return instance;
    }
    aehost::ParamStream& State(aehost::EffectInstance& instance) {
        return instance.params[tavrin::kParamEffectDataState];
    }
    // The new value is unflattened before the old one is disposed. If unflattening fails, the
    // assertion returns early and the stream keeps its old handle.
    void SetState(aehost::EffectInstance& instance, const Bytes& value) {
        aehost::ParamStream& stream = State(instance);
        PF_Handle loaded = nullptr;
        ASSERT_EQ(aehost::ArbUnflatten(host, effect, stream.def, value, &loaded), PF_Err_NONE);
        aehost::ArbDispose(host, effect, stream.def, stream.def.u.arb_d.value);
        stream.def.u.arb_d.value = loaded;
    }
    // Flattens the stream's current state value back into bytes, so it can be compared with what
    // StateValue builds.
    Bytes StateBytes(aehost::EffectInstance& instance) {
        Bytes flat;
        EXPECT_EQ(
            aehost::ArbFlatten(host, effect, State(instance).def, State(instance).def.u.arb_d.value, flat),
            PF_Err_NONE);
        return flat;
    }
};

TEST(ProjectRoundTrip, InstancesValuesAndSequenceDataSurviveSaveAndReopen) {
    const std::string path = TempProject("round_trip");
    // These are read inside the first session's scope and kept here, because that session and its
    // instance are destroyed at the closing brace.
    uint64_t instanceUID = 0, handlerUID = 0;
    {
        // The first session is unloaded at the end of this block, before the second one loads, so
        // the two loads of the effect never overlap.
        Session first;
        aehost::Project& project = first.host.GetProject();
        aehost::Comp& comp = project.AddComp("comp");
        aehost::EffectInstance* instance = nullptr;
        ASSERT_EQ(aehost::ApplyEffect(first.host, first.effect,
                                      project.AddLayer(comp, &project.AddFootage("plate")), &instance),
                  PF_Err_NONE);
        ASSERT_EQ(aehost::Touch(first.host, first.effect, *instance), PF_Err_NONE);
        first.SetState(*instance, StateValue(0xABCDEF, 0x123456));
        instanceUID = ReadSeqDataHeader(instance->sequenceData).instanceUID;
        handlerUID = ReadSeqDataHeader(instance->sequenceData).mem.handlerUID;
        std::string error;
        ASSERT_EQ(aehost::SaveProject(first.host, first.effect, path, error), PF_Err_NONE) << error;
    }
    Session second;
    std::string error;
    ASSERT_EQ(aehost::OpenProject(second.host, second.effect, path, error), PF_Err_NONE) << error;
    const auto instances = aehost::InstancesOf(second.host, second.effect);
    ASSERT_EQ(instances.size(), 1u);
    aehost::EffectInstance& reopened = *instances.front();
    // The state value is checked before Touch, so it must come straight from the project file, not
    // from anything the effect's first call writes.
    EXPECT_EQ(second.StateBytes(reopened), StateValue(0xABCDEF, 0x123456));
    ASSERT_EQ(aehost::Touch(second.host, second.effect, reopened), PF_Err_NONE);
    const OX_AE_SeqData header = ReadSeqDataHeader(reopened.sequenceData);
    EXPECT_EQ(header.instanceUID, instanceUID) << "the lineage travels with the project";
    EXPECT_NE(header.mem.handlerUID, handlerUID) << "a new load has a new handler";
    // After Touch, the reopened sequence data must be in its unflattened form.
    EXPECT_EQ(header.isFlat, 0);
    // The file is removed only when every assertion passed; a failed run leaves it in the temp
    // folder.
    std::filesystem::remove(path);
}

// Paint is named by keyframes, the stroke by a stream name and the brushes by the flattened sequence
// data: all three come back from a saved project.
TEST(ProjectRoundTrip, KeyframesStreamNamesAndBrushesSurviveSaveAndReopen) {
    const std::string path = TempProject("keyframes");
    {
        Session first;
        aehost::EffectInstance* instance = first.ApplyOnPlate();
        ASSERT_NE(instance, nullptr);
        PF_InData in = first.host.MakeInData(first.effect, instance);
        OX_AE_EffectObj effect(first.host.Basic());
        effect.GetCurrent(&in);
        // The keyframe at 48/24 is set first and the one at 5/1 second, which places them at 2 and
        // 5 seconds.
        ASSERT_EQ(SetFrameKeyframe(&in, effect.effect, {48, 24}, 0x1111, 0, tavrin::kParamPaintKeyframes), 0);
        ASSERT_EQ(SetFrameKeyframe(&in, effect.effect, {5, 1}, 0x2222, 0, tavrin::kParamPaintKeyframes), 0);
        // Hold interpolation is set directly on the host's stream record, so the save must carry
        // fields the effect did not write itself.
        instance->params[tavrin::kParamPaintKeyframes].keyframes[1].inInterp = AEGP_KeyInterp_HOLD;
        // The stroke is named by the stream's name, which GetCureUID later reads back as the
        // number 123456789.
        instance->params[tavrin::kParamStrokeIdentifier].name = "123456789";
        ASSERT_EQ(SetParamHideState(&in, effect.effect, tavrin::kParamOnionEnable, true), 0);
        tavrin::BrushParams brush;
        brush.uid = 77;
        brush.name = "chalk";
        // Brush 77 is written straight into the session block's gallery. It can only come back
        // through the flattened sequence data.
        SessionBlockOf(&in)->gallery.brushParams[77] = brush;
        // The effect object is released before saving.
        effect.Release();
        std::string error;
        ASSERT_EQ(aehost::SaveProject(first.host, first.effect, path, error), PF_Err_NONE) << error;
    }
    Session second;
    std::string error;
    ASSERT_EQ(aehost::OpenProject(second.host, second.effect, path, error), PF_Err_NONE) << error;
    aehost::EffectInstance& reopened = *aehost::InstancesOf(second.host, second.effect).front();
    ASSERT_EQ(aehost::Touch(second.host, second.effect, reopened), PF_Err_NONE);
    PF_InData in = second.host.MakeInData(second.effect, &reopened);
    OX_AE_EffectObj effect(second.host.Basic());
    effect.GetCurrent(&in);
    const auto& keys = reopened.params[tavrin::kParamPaintKeyframes].keyframes;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].time.value, 48);
    // The first keyframe must keep its own scale of 24, not be rescaled to the 1 of the other key.
    EXPECT_EQ(keys[0].time.scale, 24u) << "each keyframe keeps its time scale";
    EXPECT_EQ(keys[1].inInterp, AEGP_KeyInterp_HOLD);
    // Looking up time 2/1 finds entity 0x1111, because 2/1 is the same instant as the stored
    // 48/24.
    EXPECT_EQ(GetFrameKeyframeByTime(&in, effect.effect, {2, 1}, tavrin::kParamPaintKeyframes).entityUID,
              0x1111u);
    EXPECT_EQ(GetFrameKeyframeByTime(&in, effect.effect, {5, 1}, tavrin::kParamPaintKeyframes).entityUID,
              0x2222u);
    EXPECT_EQ(GetCureUID(&in, effect.effect), 123456789u);
    EXPECT_EQ(reopened.params[tavrin::kParamOnionEnable].flags, AEGP_DynStreamFlag_HIDDEN);
    const SequenceDataVars* block = SessionBlockOf(&in);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->gallery.brushParams.count(77), 1u);
    EXPECT_EQ(block->gallery.brushParams.at(77).name, "chalk");
    effect.Release();
    std::filesystem::remove(path);
}

// Sequence data that cannot be flattened fail the save, so that the host tells the user; no project is
// written without them (it would reopen the instance without its brushes and data folder).
TEST(ProjectRoundTrip, ASaveWhoseSequenceDataCannotBeFlattenedFails) {
    // Any allocation of this size or more fails from the next line on, so the save cannot flatten
    // the sequence data.
    constexpr std::size_t kFlatDataBytes = 1332;
    const std::string path = TempProject("unflattened");
    // Any earlier file is removed first, so the exists check at the end shows whether this save
    // wrote one.
    std::filesystem::remove(path);
    Session first;
    aehost::EffectInstance* instance = first.ApplyOnPlate();
    ASSERT_NE(instance, nullptr);
    first.host.Memory().FailSizesAtOrAbove(kFlatDataBytes);
    std::string error;
    EXPECT_EQ(aehost::SaveProject(first.host, first.effect, path, error), PF_Err_OUT_OF_MEMORY);
    // Failures are cleared before the session's destructor unloads the effect.
    first.host.Memory().ClearFailures();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ProjectRoundTrip, DamagedProjectFilesAreRefusedWithAReason) {
    const std::string path = TempProject("damaged");
    struct Case {
        const char* fault;
        const char* text;
    };
    // Each case pairs the fault it names with file text that contains that fault. Every case must
    // be refused with INTERNAL_STRUCT_DAMAGED and a non-empty reason.
    const Case cases[] = {
        {"not a project", "hello\n"},
        {"odd hex", "daubrix-project 1\nitem 1 2 c\ncomp 1 10 10 24\nlayer 1 1 0 0 0\neffect 1\nseq abc\n"},
        {"effect on a missing layer", "daubrix-project 1\neffect 9\nseq -\n"},
        {"param before any effect", "daubrix-project 1\nparam 1 0 -\n"},
        {"keyframe of another stream",
         "daubrix-project 1\nitem 1 2 c\ncomp 1 10 10 24\nlayer 1 1 0 0 0\neffect 1\nparam 5 0 -\nkey 6 0 1 "
         "0 1 1 -\n"},
        {"keyframe with time scale 0",
         "daubrix-project 1\nitem 1 2 c\ncomp 1 10 10 24\nlayer 1 1 0 0 0\neffect 1\nparam 5 0 -\nkey 5 0 0 "
         "0 1 1 -\n"},
        {"keyframes out of order",
         "daubrix-project 1\nitem 1 2 c\ncomp 1 10 10 24\nlayer 1 1 0 0 0\neffect 1\n"
         "param 5 0 -\nkey 5 2 1 0 1 1 -\nkey 5 24 24 0 1 1 -\n"},
        {"unknown interpolation",
         "daubrix-project 1\nitem 1 2 c\ncomp 1 10 10 24\nlayer 1 1 0 0 0\neffect 1\nparam 5 0 -\nkey 5 0 1 "
         "0 7 1 -\n"},
    };
    for (const Case& c : cases) {
        // The temporary stream is flushed and closed at the end of this statement, before
        // OpenProject reads the file.
        std::ofstream(path, std::ios::binary) << c.text;
        // A fresh session for each case, so one case's refusal cannot leave anything in the host
        // for the next.
        Session session;
        std::string error;
        EXPECT_EQ(aehost::OpenProject(session.host, session.effect, path, error),
                  PF_Err_INTERNAL_STRUCT_DAMAGED)
            << c.fault;
        EXPECT_FALSE(error.empty()) << c.fault;
    }
    std::filesystem::remove(path);
}

// Flat sequence data as a saved project holds it: a flat header, then a gallery with brushes.
Bytes FlatWithBrushes(const std::vector<uint64_t>& brushes) {
    tavrin::FlatSequenceState state;
    state.stateUID = 0x5EED;  // another state than the fresh block's, so that the gallery is taken
    // Brushes are keyed by their uid, and each record's uid field is set to the same value.
    for (uint64_t uid : brushes) state.gallery.brushParams[uid].uid = uid;
    // The buffer is sized for the state in advance and zero-filled. The header fields are then
    // written at offsets 0, 4 and 12, and the state is written after them.
    Bytes flat(tavrin::FlatSequenceDataSize(state), 0);
    WriteI32(flat, 0, kSeqDataMagic);
    flat[4] = 1;
    WriteI32(flat, 12, kSeqDataValidity);
    EXPECT_TRUE(tavrin::WriteFlatSequenceData(flat, state));
    return flat;
}

std::string Hex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // Two lowercase digits per byte, high nibble first. For example, 0xAB becomes "ab" and an
    // empty input gives an empty string.
    for (uint8_t b : bytes) text += {kDigits[b >> 4], kDigits[b & 15]};
    return text;
}

// The monitor's brush queries (the completely-general command, kinds 2 then 3) answered from the
// gallery of a reopened instance: the count, then the identifiers in ascending order. A list sized
// smaller than the count is filled only as far as it goes.
TEST(ProjectRoundTrip, BrushQueriesAnswerTheGalleryOfTheInstance) {
    const std::string path = TempProject("brush_queries");
    std::ofstream(path, std::ios::binary)
        << "daubrix-project 1\nitem 1 2 comp\ncomp 1 64 48 24\n"
        << "layer 1 1 0 0 0\neffect 1\nseq " << Hex(FlatWithBrushes({907, 5, 61})) << "\n";
    Session session;
    std::string error;
    ASSERT_EQ(aehost::OpenProject(session.host, session.effect, path, error), PF_Err_NONE) << error;
    aehost::EffectInstance& instance = *aehost::InstancesOf(session.host, session.effect).front();
    aehost::EffectCall call;
    // Starts at -1, so a count the query never wrote cannot pass as a real one.
    A_long count = -1;
    GeneralCallExtra countQuery{kGeneralCallBrushCount, &count};
    ASSERT_EQ(session.host.Call(session.effect, PF_Cmd_COMPLETELY_GENERAL, call, &instance, &countQuery),
              PF_Err_NONE);
    EXPECT_EQ(count, 3);
    OX_Vector<uint64_t> list;
    // The list is sized to the count just reported: 3 entries.
    list.Resize(count);
    GeneralCallExtra listQuery{kGeneralCallBrushList, &list};
    ASSERT_EQ(session.host.Call(session.effect, PF_Cmd_COMPLETELY_GENERAL, call, &instance, &listQuery),
              PF_Err_NONE);
    // The answer comes in ascending order, 5, 61, 907, whatever order the gallery was written in.
    EXPECT_EQ(std::vector<uint64_t>(list.begin(), list.end()), (std::vector<uint64_t>{5, 61, 907}));
    OX_Vector<uint64_t> shortList;
    shortList.Resize(2);
    GeneralCallExtra shortQuery{kGeneralCallBrushList, &shortList};
    ASSERT_EQ(session.host.Call(session.effect, PF_Cmd_COMPLETELY_GENERAL, call, &instance, &shortQuery),
              PF_Err_NONE);
    // A list of 2 is filled with the two smallest identifiers, and 907 is left out.
    EXPECT_EQ(std::vector<uint64_t>(shortList.begin(), shortList.end()), (std::vector<uint64_t>{5, 61}));
    std::filesystem::remove(path);
}

}  // namespace
