/*
 * Reads and writes the effect's parameter streams through the host's AEGP suites: keyframe values
 * carrying an entity identifier and argument in a fixed byte layout, keyframe counts and
 * interpolations, plain stream values, dynamic hide and disable flags, undo groups, and the
 * project, composition and layer names. Most entry points run their body through WithSuites, which
 * turns a thrown int suite error into a returned code, and open streams through scoped wrappers. A
 * frame lookup goes from time to keyframe value to entity store, with identifier 0 meaning no
 * entity.
 */
#include "shell/TavrinKeyframes.h"

#include <cstring>
#include <vector>

#include "KeyframeTiming.h"
#include "ParamNames.h"
#include "ParamPositions.h"
#include "TavrinEntityStore.h"
#include "TavrinInstanceUIDs.h"
#include "ae/AE_ParamUtils.h"
#include "ae/AE_UtilitySuite.h"
#include "foundation/OXLDSerializedData.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "foundation/OXLD_Utilities.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinArbHandlers.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/TavrinStreamAccess.h"

namespace {

// Time zero on a scale of one, used to read values that do not vary in time.
constexpr A_Time kTimeZero{0, 1};

// Runs body(suites) with a handler on the call's basic suite; a missing suite (thrown 516) is returned.
template <class Body>
PF_Err WithSuites(SPBasicSuite* basic, Body&& body) {
    // Only int exceptions are caught; anything else the body throws reaches the caller.
    try {
        AEGP_SuiteHandler suites(basic);
        return body(suites);
    } catch (int err) {
        return err;
    }
}

// Reads the keyframe times and interpolations of an open stream, in order.
PF_Err ReadKeyframeTimings(const AEGP_KeyframeSuite4& keys, AEGP_StreamRefH stream,
                           std::vector<tavrin::KeyframeTiming>& timings) {
    A_long count = 0;
    if (PF_Err err = keys.AEGP_GetStreamNumKFs(stream, &count)) return err;
    // Times are read in layer time; the first failing call stops the loop, and the vector keeps
    // the timings gathered so far.
    for (A_long i = 0; i < count; ++i) {
        tavrin::KeyframeTiming timing;
        if (PF_Err err = keys.AEGP_GetKeyframeTime(stream, i, AEGP_LTimeMode_LayerTime, &timing.time))
            return err;
        if (PF_Err err = keys.AEGP_GetKeyframeInterpolation(stream, i, &timing.in, &timing.out)) return err;
        timings.push_back(timing);
    }
    return PF_Err_NONE;
}

PF_Err ReadParamKeyframeCount(PF_InData* in_data, AEGP_EffectRefH effect, A_long position, A_long& count) {
    return WithSuites(in_data->pica_basicP, [&](AEGP_SuiteHandler& suites) -> PF_Err {
        ScopedParamStream stream(suites.Get<AEGP_StreamSuite7>());
        if (PF_Err openErr = stream.Open(effect, position)) return openErr;
        return suites.Get<AEGP_KeyframeSuite4>().AEGP_GetStreamNumKFs(stream.Get(), &count);
    });
}

PF_Err SetDynamicFlag(PF_InData* in_data, AEGP_EffectRefH effect, A_long position, AEGP_DynStreamFlags flag,
                      bool wanted) {
    return WithSuites(in_data->pica_basicP, [&](AEGP_SuiteHandler& suites) -> PF_Err {
        const auto& dynamic = suites.Get<AEGP_DynamicStreamSuite5>();
        ScopedParamStream stream(suites.Get<AEGP_StreamSuite7>());
        if (PF_Err err = stream.Open(effect, position)) return err;
        AEGP_DynStreamFlags flags = 0;
        if (PF_Err err = dynamic.AEGP_GetDynamicStreamFlags(stream.Get(), &flags)) return err;
        // The flag is written only when its current state differs, so an unchanged state costs no
        // write.
        if (((flags & flag) != 0) == wanted) return PF_Err_NONE;
        return dynamic.AEGP_SetDynamicStreamFlag(stream.Get(), flag, 0, wanted ? 1 : 0);
    });
}

template <class StreamSuite>
PF_Err ReadPlainValue(const StreamSuite& streams, AEGP_EffectRefH effect, A_long position, const A_Time& time,
                      bool preExpression, AEGP_StreamVal2& value) {
    ScopedParamStream stream(streams);
    if (PF_Err err = stream.Open(effect, position)) return err;
    ScopedStreamValue read(streams);
    if (PF_Err err = read.Read(stream.Get(), time, preExpression)) return err;
    // Only the val member is copied out, not the stream reference it came with.
    value = read.Value().val;
    return PF_Err_NONE;
}

template <class StreamSuite>
PF_Err WritePlainValue(const StreamSuite& streams, AEGP_EffectRefH effect, A_long position,
                       const AEGP_StreamVal2& value) {
    ScopedParamStream stream(streams);
    if (PF_Err err = stream.Open(effect, position)) return err;
    AEGP_StreamValue2 written{stream.Get(), value};
    return streams.AEGP_SetStreamValue(kTavrinPluginId, stream.Get(), &written);
}

// The hidden parameter's value: the state header with the given content identifier.
PF_Err WriteCacheMesserValue(PF_InData* in_data, AEGP_EffectRefH effect, uint64_t contentUID) {
    // Zero-filled buffer of the minimum arbitrary-data size; only the header and content
    // identifier are written, so every other byte stays zero.
    uint8_t bytes[kArbMinValueSize] = {};
    WriteDefaultArbHeader(bytes, false);
    WriteU64(bytes, kArbContentUIDOffset, contentUID);
    return SetOXLDArbParamValue(in_data, effect, tavrin::kParamFrameCacheMesser, bytes);
}

}  // namespace

void WriteKeyframeValue(uint8_t* bytes, const TavrinKeyframeValue& value) {
    const std::span<uint8_t> out(bytes, kKeyframeValueSize);
    // Zeroes the whole value first so bytes outside the header and the two fields are fixed; the
    // signed argument is stored as its unsigned bit pattern.
    std::memset(bytes, 0, kKeyframeValueSize);
    WriteDefaultArbHeader(out, false);
    WriteU64(out, kArbContentUIDOffset, value.entityUID);
    WriteU64(out, kKeyframeEntityArgOffset, uint64_t(value.entityArg));
}

PF_Err ReadFrameKeyframeByTime(PF_InData* in_data, AEGP_EffectRefH effect, const A_Time& time,
                               A_long position, TavrinKeyframeValue& value) {
    // Cleared first so any failure or short handle leaves entityUID and entityArg at 0.
    value = {};
    return WithSuites(in_data->pica_basicP, [&](AEGP_SuiteHandler& suites) -> PF_Err {
        const auto& streams = suites.Get<AEGP_StreamSuite9>();
        ScopedParamStream stream(streams);
        if (PF_Err err = stream.Open(effect, position)) return err;
        ScopedStreamValue read(streams);
        if (PF_Err err = read.Read(stream.Get(), time)) return err;
        uint8_t bytes[kKeyframeValueSize] = {};
        const std::size_t copied =
            CopyValueHandle(in_data->pica_basicP, read.Value().val.arbH, bytes, sizeof bytes);
        // A handle shorter than the header is an empty value, not an error; one holding the header
        // but not the argument field yields only the identifier.
        if (copied < kArbMinValueSize) return PF_Err_NONE;
        value.entityUID = ReadU64(bytes, kArbContentUIDOffset);
        if (copied >= kKeyframeValueSize) value.entityArg = int64_t(ReadU64(bytes, kKeyframeEntityArgOffset));
        return PF_Err_NONE;
    });
}

TavrinKeyframeValue GetFrameKeyframeByTime(PF_InData* in_data, AEGP_EffectRefH effect, const A_Time& time,
                                           A_long position) {
    TavrinKeyframeValue value;
    // Any read error collapses to the empty value, so callers cannot tell a failure from an empty
    // keyframe.
    if (ReadFrameKeyframeByTime(in_data, effect, time, position, value) != PF_Err_NONE) return {};
    return value;
}

TavrinPaintGeneralInfo* GetFramesGeneralInfo(KeyInfo& key, A_long position) {
    TavrinRenderData* renderData = RenderDataOf(key);
    if (renderData == nullptr) return nullptr;
    // Only the paint and fill keyframe parameters have general info; any other position gives
    // null.
    if (position == tavrin::kParamPaintKeyframes) return renderData->framePaintInfo.get();
    if (position == tavrin::kParamFillKeyframes) return renderData->fillInfo.get();
    return nullptr;
}

TavrinEntityData* GetFrameByTime(KeyInfo& key, const A_Time& time, A_long position) {
    TavrinPaintGeneralInfo* info = GetFramesGeneralInfo(key, position);
    if (info == nullptr || info->store == nullptr) return nullptr;
    const TavrinKeyframeValue value = GetFrameKeyframeByTime(key.in_data, key.effect, time, position);
    // Identifier 0 means no entity and skips the store lookup.
    return value.entityUID != 0 ? info->store->FindByUID(value.entityUID) : nullptr;
}

PF_Err SetFrameKeyframe(PF_InData* in_data, AEGP_EffectRefH effect, const A_Time& time, uint64_t entityUID,
                        int64_t entityArg, A_long position) {
    return WithSuites(in_data->pica_basicP, [&](AEGP_SuiteHandler& suites) -> PF_Err {
        ScopedValueHandle handle(in_data->pica_basicP);
        uint8_t* bytes = handle.Allocate(kKeyframeValueSize);
        if (bytes == nullptr) return PF_Err_OUT_OF_MEMORY;
        WriteKeyframeValue(bytes, {entityUID, entityArg});
        const auto& keys = suites.Get<AEGP_KeyframeSuite4>();
        ScopedParamStream stream(suites.Get<AEGP_StreamSuite7>());
        if (PF_Err err = stream.Open(effect, position)) return err;
        AEGP_KeyframeIndex index = 0;
        // Inserts a keyframe at the layer time and takes its index, then sets the value at that
        // index from the filled arbitrary-data handle.
        if (PF_Err err = keys.AEGP_InsertKeyframe(stream.Get(), AEGP_LTimeMode_LayerTime, &time, &index))
            return err;
        AEGP_StreamValue2 value{};
        value.streamH = stream.Get();
        value.val.arbH = handle.Handle();
        return keys.AEGP_SetKeyframeValue(stream.Get(), index, &value);
    });
}

A_long GetParamKeyframeCount(PF_InData* in_data, AEGP_EffectRefH effect, A_long position) {
    A_long count = 0;
    // A failed read yields 0, which looks the same as a stream with no keyframes.
    return ReadParamKeyframeCount(in_data, effect, position, count) == PF_Err_NONE ? count : 0;
}

PF_Err DeleteAllParamKeyframes(PF_InData* in_data, AEGP_EffectRefH effect, A_long position) {
    return WithSuites(in_data->pica_basicP, [&](AEGP_SuiteHandler& suites) -> PF_Err {
        const auto& keys = suites.Get<AEGP_KeyframeSuite4>();
        ScopedParamStream stream(suites.Get<AEGP_StreamSuite7>());
        if (PF_Err err = stream.Open(effect, position)) return err;
        A_long count = 0;
        if (PF_Err err = keys.AEGP_GetStreamNumKFs(stream.Get(), &count)) return err;
        // Deletes from the last index down so each deletion leaves the lower indices valid; the
        // first failure stops and keeps the remaining keyframes.
        for (A_long index = count - 1; index >= 0; --index) {
            if (PF_Err err = keys.AEGP_DeleteKeyframe(stream.Get(), index)) return err;
        }
        return PF_Err_NONE;
    });
}

PF_Err SetEmptyFrameKeyframe(PF_InData* in_data, AEGP_EffectRefH effect, const A_Time& time,
                             A_long position) {
    A_long count = 0;
    // A count that cannot be read is not "no keyframes": the stream's static value would empty nothing
    // where keyframes govern the time.
    if (PF_Err err = ReadParamKeyframeCount(in_data, effect, position, count)) return err;
    // With keyframes present the empty value goes in as a keyframe at the time; with none, the
    // static value is overwritten and no keyframe is created.
    if (count > 0) return SetFrameKeyframe(in_data, effect, time, 0, 0, position);
    uint8_t bytes[kKeyframeValueSize] = {};
    WriteKeyframeValue(bytes, {});
    return SetArbParamBytes(in_data, effect, position, bytes);
}

PF_Err SetFrameByTime(KeyInfo& key, const A_Time& time, const TavrinEntityData* entity, A_long position) {
    // Opens the undo group if none is open and leaves it open for EndUndoGroup; a null entity
    // writes identifier 0.
    StartUndoGroup(key);
    const uint64_t uid = entity != nullptr ? entity->identifier : 0;
    return SetFrameKeyframe(key.in_data, key.effect, time, uid, 0, position);
}

PF_Err ReadFrameInterpolationByTime(PF_InData* in_data, AEGP_EffectRefH effect, const A_Time& time,
                                    A_long position, int& interpolation) {
    // Linear is the default; the classification replaces it only when every stream read succeeds.
    interpolation = tavrin::kBetweenLinearKeyframes;
    std::vector<tavrin::KeyframeTiming> timings;
    const PF_Err err = WithSuites(in_data->pica_basicP, [&](AEGP_SuiteHandler& suites) -> PF_Err {
        ScopedParamStream stream(suites.Get<AEGP_StreamSuite9>());
        if (PF_Err openErr = stream.Open(effect, position)) return openErr;
        return ReadKeyframeTimings(suites.Get<AEGP_KeyframeSuite4>(), stream.Get(), timings);
    });
    if (err == PF_Err_NONE) interpolation = tavrin::ClassifyInterpolation(timings, time);
    return err;
}

int GetFrameInterpolationByTime(PF_InData* in_data, AEGP_EffectRefH effect, const A_Time& time,
                                A_long position) {
    int interpolation = tavrin::kBetweenLinearKeyframes;
    // The error is dropped, so a failed read returns the linear default.
    ReadFrameInterpolationByTime(in_data, effect, time, position, interpolation);
    return interpolation;
}

void StartUndoGroup(KeyInfo& key) {
    // One group per key at a time: a call while undoGroupOpen is set does nothing.
    if (key.undoGroupOpen != 0) return;
    const PF_Err err = WithSuites(key.in_data->pica_basicP, [&](AEGP_SuiteHandler& suites) -> PF_Err {
        // An anonymous undo passes an empty name instead of the plug-in's undo name.
        return suites.Get<AEGP_UtilitySuite11>().AEGP_StartUndoGroup(
            key.anonymousUndo != 0 ? "" : kTavrinUndoName);
    });
    // A group the host did not open must not be closed later.
    if (err == PF_Err_NONE) key.undoGroupOpen = 1;
}

void EndUndoGroup(KeyInfo& key) {
    if (key.undoGroupOpen == 0) return;
    // Cleared before the host call, so a failing end still counts the group as closed and the next
    // start opens a new one.
    key.undoGroupOpen = 0;
    WithSuites(key.in_data->pica_basicP, [](AEGP_SuiteHandler& suites) {
        return suites.Get<AEGP_UtilitySuite11>().AEGP_EndUndoGroup();
    });
}

PF_Err SetArbParamBytes(PF_InData* in_data, AEGP_EffectRefH effect, A_long position,
                        std::span<const uint8_t> value) {
    // A value shorter than the arbitrary-data header is refused before any host call.
    if (value.size() < kArbMinValueSize) return PF_Err_BAD_CALLBACK_PARAM;
    return WithSuites(in_data->pica_basicP, [&](AEGP_SuiteHandler& suites) -> PF_Err {
        ScopedValueHandle handle(in_data->pica_basicP);
        uint8_t* bytes = handle.Allocate(value.size());
        if (bytes == nullptr) return PF_Err_OUT_OF_MEMORY;
        // Copies the caller's bytes into a host handle, which becomes the stream's arbitrary
        // value.
        std::memcpy(bytes, value.data(), value.size());
        AEGP_StreamVal2 written{};
        written.arbH = handle.Handle();
        return WritePlainValue(suites.Get<AEGP_StreamSuite7>(), effect, position, written);
    });
}

PF_Err SetOXLDArbParamValue(PF_InData* in_data, AEGP_EffectRefH effect, A_long position,
                            std::span<const uint8_t> value) {
    if (value.size() < kArbMinValueSize) return PF_Err_BAD_CALLBACK_PARAM;
    // Only the first kArbMinValueSize bytes are written; anything after the header is dropped.
    return SetArbParamBytes(in_data, effect, position, value.first(kArbMinValueSize));
}

PF_Err FrameCacheMesserUpper(PF_InData* in_data, AEGP_EffectRefH effect) {
    return WithSuites(in_data->pica_basicP, [&](AEGP_SuiteHandler& suites) -> PF_Err {
        const auto& utility = suites.Get<AEGP_UtilitySuite11>();
        // Wraps the write in an anonymous undo group and tries to close it whatever the write
        // returns; a write error takes precedence over an end error.
        if (PF_Err err = utility.AEGP_StartUndoGroup("")) return err;
        // A newly generated identifier gives the hidden parameter a value unlike its previous one.
        const PF_Err err = WriteCacheMesserValue(in_data, effect, OX_GenerateUID64());
        const PF_Err endErr = utility.AEGP_EndUndoGroup();
        return err != PF_Err_NONE ? err : endErr;
    });
}

PF_Err FrameCacheMesserUpperReset(PF_InData* in_data, AEGP_EffectRefH effect) {
    // Writes identifier 0 with no undo group around it, unlike FrameCacheMesserUpper.
    return WriteCacheMesserValue(in_data, effect, 0);
}

uint64_t GetCureUID(PF_InData* in_data, AEGP_EffectRefH effect) {
    char name[AEGP_MAX_STREAM_NAME_SIZE] = {};
    const PF_Err err = WithSuites(in_data->pica_basicP, [&](AEGP_SuiteHandler& suites) -> PF_Err {
        const auto& streams = suites.Get<AEGP_StreamSuite7>();
        ScopedParamStream stream(streams);
        if (PF_Err openErr = stream.Open(effect, tavrin::kParamStrokeIdentifier)) return openErr;
        return streams.AEGP_GetStreamName(kTavrinPluginId, stream.Get(), 0, name);
    });
    // Forces termination in case the host filled the whole buffer; a failed read returns 0.
    name[sizeof name - 1] = '\0';
    // The stroke identifier parameter's stream name is parsed as the UID.
    return err == PF_Err_NONE ? OX_ConvertStringToUID64(name) : 0;
}

PF_Err GetStreamValue(PF_InData* in_data, AEGP_EffectRefH effect, A_long position, AEGP_StreamVal2& value) {
    return WithSuites(in_data->pica_basicP, [&](AEGP_SuiteHandler& suites) {
        // Reads at time zero, with expressions applied, since preExpression is false.
        return ReadPlainValue(suites.Get<AEGP_StreamSuite7>(), effect, position, kTimeZero, false, value);
    });
}

PF_Err SetStreamValue(PF_InData* in_data, AEGP_EffectRefH effect, A_long position,
                      const AEGP_StreamVal2& value) {
    return WithSuites(in_data->pica_basicP, [&](AEGP_SuiteHandler& suites) {
        return WritePlainValue(suites.Get<AEGP_StreamSuite7>(), effect, position, value);
    });
}

PF_Err GetParamValue(ParamAccessInfo& info, A_long position, AEGP_EffectRefH effect, const A_Time* time,
                     bool preExpression, AEGP_StreamVal2& value) {
    // Uses suites the caller already holds in info; a null suite pointer is refused, and a null
    // time falls back to info.time.
    if (info.suites == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    try {
        return ReadPlainValue(info.suites->Get<AEGP_StreamSuite7>(), effect, position,
                              time != nullptr ? *time : info.time, preExpression, value);
    } catch (int err) {
        return err;
    }
}

PF_Err SetParamValue(ParamAccessInfo& info, A_long position, AEGP_EffectRefH effect,
                     const AEGP_StreamVal2& value) {
    if (info.suites == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    try {
        return WritePlainValue(info.suites->Get<AEGP_StreamSuite7>(), effect, position, value);
    } catch (int err) {
        return err;
    }
}

PF_Err SetParamHideState(PF_InData* in_data, AEGP_EffectRefH effect, A_long position, bool hide) {
    return SetDynamicFlag(in_data, effect, position, AEGP_DynStreamFlag_HIDDEN, hide);
}

PF_Err SetParamDisableState(PF_InData* in_data, AEGP_EffectRefH effect, A_long position, bool disable) {
    return SetDynamicFlag(in_data, effect, position, AEGP_DynStreamFlag_DISABLED, disable);
}

PF_Err DisableCureTimeParam(PF_InData* in_data, AEGP_EffectRefH effect, bool disable) {
    return WithSuites(in_data->pica_basicP, [&](AEGP_SuiteHandler& suites) -> PF_Err {
        PF_ParamDef def{};
        if (PF_Err err = suites.Get<AEGP_EffectSuite3>().AEGP_GetEffectParamUnionByIndex(
                kTavrinPluginId, effect, tavrin::kParamStrokeMergeTime, &def.param_type, &def.u))
            return err;
        // The definition keeps the union read back from the effect but gets its type, name, flags
        // and UI flags set here before PF_UpdateParamUI.
        def.param_type = PF_Param_FLOAT_SLIDER;
        std::strncpy(def.name, tavrin::kNameStrokeMergeTime, PF_MAX_PARAM_NAME_LEN);
        def.flags = PF_ParamFlag_CANNOT_TIME_VARY | PF_ParamFlag_SUPERVISE;
        def.ui_flags = disable ? PF_PUI_DISABLED : 0;
        return suites.Get<PF_ParamUtilsSuite3>().PF_UpdateParamUI(in_data->effect_ref,
                                                                  tavrin::kParamStrokeMergeTime, &def);
    });
}

PF_Err DisableOnionskinParam(PF_InData* in_data, AEGP_EffectRefH effect, bool switchOff) {
    // Only switching off does anything: false is a no-op, and a value already 0 is not rewritten.
    if (!switchOff) return PF_Err_NONE;
    AEGP_StreamVal2 value{};
    if (PF_Err err = GetStreamValue(in_data, effect, tavrin::kParamOnionEnable, value)) return err;
    if (value.one_d == 0) return PF_Err_NONE;
    value.one_d = 0;
    return SetStreamValue(in_data, effect, tavrin::kParamOnionEnable, value);
}

bool CheckIllegalLayer(PF_InData* in_data) {
    AEGP_ObjectType type = AEGP_ObjectType_AV;
    const PF_Err err = WithSuites(in_data->pica_basicP, [&](AEGP_SuiteHandler& suites) -> PF_Err {
        AEGP_LayerH layer = nullptr;
        if (PF_Err layerErr =
                suites.Get<AEGP_PFInterfaceSuite1>().AEGP_GetEffectLayer(in_data->effect_ref, &layer))
            return layerErr;
        return suites.Get<AEGP_LayerSuite13>().AEGP_GetLayerObjectType(layer, &type);
    });
    // A failed query also counts as illegal, so only a layer confirmed as an AV object passes.
    return err != PF_Err_NONE || type != AEGP_ObjectType_AV;
}

void SetGalleryBrushColor(PF_InData* in_data, const PF_PixelFloat& color) {
    SequenceDataVars* block = SessionBlockOf(in_data);
    if (block == nullptr) return;
    block->gallery.brushColor = {color.red, color.green, color.blue, color.alpha};
    // A new stamp marks the gallery colour as changed.
    block->gallery.galleryStamp = OX_GenerateUID64();
}

PF_Err GatherSelfFramePaintKeyframeValues(PF_InData* in_data, OX_Vector<uint64_t>& uids) {
    // Emptied and given a handler before the effect is looked up, so a missing effect returns with
    // the vector empty.
    uids.Reset();
    uids.EnsureHandler();
    OX_AE_EffectObj self(in_data->pica_basicP);
    self.GetCurrent(in_data);
    if (self.effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    return WithSuites(in_data->pica_basicP, [&](AEGP_SuiteHandler& suites) -> PF_Err {
        return GatherFramePaintKeyframeValues(self.effect, in_data->pica_basicP, suites, uids);
    });
}

namespace {

std::string NameOrUnnamed(std::string name) {
    // An empty name becomes kUnnamedName; any other is returned as given.
    return name.empty() ? kUnnamedName : name;
}

std::string ProjectName(AEGP_SuiteHandler& suites) {
    const AEGP_ProjSuite8& projects = suites.Get<AEGP_ProjSuite8>();
    AEGP_ProjectH project = nullptr;
    char name[AEGP_MAX_PROJ_NAME_SIZE] = {};
    if (projects.AEGP_GetProjectByIndex(0, &project) != PF_Err_NONE ||
        projects.AEGP_GetProjectName(project, name) != PF_Err_NONE)
        return {};
    // strnlen bounds the name at the buffer size in case the host wrote no terminator.
    return std::string(name, strnlen(name, sizeof name));
}

std::string CompositionName(AEGP_SuiteHandler& suites, AEGP_LayerH layer) {
    AEGP_CompH comp = nullptr;
    AEGP_ItemH item = nullptr;
    AEGP_MemHandle name = nullptr;
    // Goes from layer to composition to item to name; the first failing step gives an empty name.
    if (suites.Get<AEGP_LayerSuite13>().AEGP_GetLayerParentComp(layer, &comp) != PF_Err_NONE ||
        suites.Get<AEGP_CompSuite15>().AEGP_GetItemFromComp(comp, &item) != PF_Err_NONE ||
        suites.Get<AEGP_ItemSuite13>().AEGP_GetItemName(kTavrinPluginId, item, &name) != PF_Err_NONE)
        return {};
    return TakeHostText(suites, name);
}

std::string LayerName(AEGP_SuiteHandler& suites, AEGP_LayerH layer) {
    AEGP_MemHandle name = nullptr;
    if (suites.Get<AEGP_LayerSuite13>().AEGP_GetLayerName(kTavrinPluginId, layer, &name, nullptr) !=
        PF_Err_NONE)
        return {};
    return TakeHostText(suites, name);
}

}  // namespace

TavrinNameData GetNameData(PF_InData* in_data, AEGP_SuiteHandler& suites) {
    TavrinNameData names;
    try {
        names.project = ProjectName(suites);
        AEGP_LayerH layer = nullptr;
        if (suites.Get<AEGP_PFInterfaceSuite1>().AEGP_GetEffectLayer(in_data->effect_ref, &layer) ==
            PF_Err_NONE) {
            names.composition = CompositionName(suites, layer);
            names.layer = LayerName(suites, layer);
        }
    } catch (int) {
        // A host without one of the suites: what could not be read stays unnamed.
    }
    // Every empty name, whether unreadable or truly empty, is replaced by kUnnamedName.
    return {NameOrUnnamed(names.project), NameOrUnnamed(names.composition), NameOrUnnamed(names.layer)};
}
