// Keyframe, stream and parameter helpers: reading and setting the keyframes of "Paint Keyframes" and
// "Fill Keyframes" that name the paint entities, undo groups, making the host drop cached frames, the
// identifier of the stroke being drawn, and reading, writing, hiding and disabling parameters through the
// host's stream suites. Positions are those after the input layer. Every helper runs on the calling
// thread and releases what it obtained from the host on every path.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_Effect.h"
#include "ae/AE_GeneralPlug.h"
#include "foundation/OX_Vector.h"

struct KeyInfo;
class TavrinEntityData;
struct TavrinPaintGeneralInfo;

/// Name of the undo groups the effect opens for its requests.
inline constexpr const char* kTavrinUndoName = "Daubrix";

/// The 64-byte keyframe value: the entity it names (0: a frame without paint) at byte 24 and the writer's
/// entity argument at byte 56.
struct TavrinKeyframeValue {
    uint64_t entityUID = 0;
    int64_t entityArg = 0;
};

/// Writes the 64-byte keyframe value into `bytes` (at least 64): the arbitrary-data header of the
/// effect's values with the entity as content identifier, and the argument at 56.
void WriteKeyframeValue(uint8_t* bytes, const TavrinKeyframeValue& value);

/// The keyframe value in effect on the position's stream at the time (layer time). Reads at most the
/// value's own size: the parameter's 56-byte default reads with argument 0. A failing host call gives
/// entity 0: what keys paint reads through ReadFrameKeyframeByTime instead.
TavrinKeyframeValue GetFrameKeyframeByTime(PF_InData* in_data, AEGP_EffectRefH effect, const A_Time& time,
                                           A_long position);
/// The same with the first failing host call's error (`value` then names nothing): a read that fails is
/// never a frame without paint.
PF_Err ReadFrameKeyframeByTime(PF_InData* in_data, AEGP_EffectRefH effect, const A_Time& time,
                               A_long position, TavrinKeyframeValue& value);

/// The general information of the frames on position 5 (frame paint) or 6 (fill) of the request's
/// instance, whose store holds their entities; null for another position or without render data.
TavrinPaintGeneralInfo* GetFramesGeneralInfo(KeyInfo& key, A_long position);

/// The entity named at the time on position 5 (frame-paint store) or 6 (fill store), found by identifier;
/// null for entity 0, another position, a missing store or entity.
TavrinEntityData* GetFrameByTime(KeyInfo& key, const A_Time& time, A_long position);

/// Inserts a keyframe at the time (layer time) on the position's stream holding a 64-byte value naming
/// the entity with the argument. Returns the first failing host call's error: a keyframe that was not set
/// leaves paint that no keyframe names, so callers must report it.
PF_Err SetFrameKeyframe(PF_InData* in_data, AEGP_EffectRefH effect, const A_Time& time, uint64_t entityUID,
                        int64_t entityArg, A_long position);

/// StartUndoGroup, then SetFrameKeyframe with the entity's identifier (0 for null), argument 0.
PF_Err SetFrameByTime(KeyInfo& key, const A_Time& time, const TavrinEntityData* entity, A_long position);

/// The number of keyframes on the position's stream; 0 when the host calls fail.
A_long GetParamKeyframeCount(PF_InData* in_data, AEGP_EffectRefH effect, A_long position);
/// Deletes every keyframe of the position's stream, from the last to the first; returns the first
/// failing host call's error (the keyframes before it are gone).
PF_Err DeleteAllParamKeyframes(PF_InData* in_data, AEGP_EffectRefH effect, A_long position);
/// Puts the empty paint value (entity 0) on the position's stream at the time (layer time): as a keyframe
/// there when the stream has keyframes (a static value would not change what the time shows), else as the
/// stream's value. The host's error, with nothing written, when the keyframes cannot be counted.
PF_Err SetEmptyFrameKeyframe(PF_InData* in_data, AEGP_EffectRefH effect, const A_Time& time, A_long position);

/// 2 when a keyframe of the position lies exactly at the time (compared exactly across time scales),
/// else 1 when the motion around the time is not linear (hold, Bezier or none), else 0; 0 without
/// keyframes or when the host calls fail.
int GetFrameInterpolationByTime(PF_InData* in_data, AEGP_EffectRefH effect, const A_Time& time,
                                A_long position);
/// The same with the first failing host call's error (`interpolation` then 0): what keys paint must not
/// take a read that failed for a time without keyframes.
PF_Err ReadFrameInterpolationByTime(PF_InData* in_data, AEGP_EffectRefH effect, const A_Time& time,
                                    A_long position, int& interpolation);

/// Opens the request's undo group once ("Daubrix", or an empty name when the request asks for an
/// anonymous one); does nothing while one is open.
void StartUndoGroup(KeyInfo& key);
/// Closes the request's undo group when one is open.
void EndUndoGroup(KeyInfo& key);

/// Writes `value` (at least 56 bytes) as the static value of the position's arbitrary-data stream through
/// a new handle of the value's size; returns the host error.
PF_Err SetArbParamBytes(PF_InData* in_data, AEGP_EffectRefH effect, A_long position,
                        std::span<const uint8_t> value);
/// Writes the first 56 bytes of an arbitrary-data value into the position's stream.
PF_Err SetOXLDArbParamValue(PF_InData* in_data, AEGP_EffectRefH effect, A_long position,
                            std::span<const uint8_t> value);

/// Makes the host drop the instance's cached frames: a state value with a new content identifier goes into
/// the hidden parameter 115 inside an anonymous undo group.
PF_Err FrameCacheMesserUpper(PF_InData* in_data, AEGP_EffectRefH effect);
/// Writes the same value with content identifier 0, outside any undo group.
PF_Err FrameCacheMesserUpperReset(PF_InData* in_data, AEGP_EffectRefH effect);

/// The identifier of the stroke being drawn: the name of parameter 116's stream as a number.
uint64_t GetCureUID(PF_InData* in_data, AEGP_EffectRefH effect);

/// Reads a plain value (number, checkbox, colour) of the position at layer time 0. Never for
/// arbitrary-data values, whose handle goes with the disposed stream value.
PF_Err GetStreamValue(PF_InData* in_data, AEGP_EffectRefH effect, A_long position, AEGP_StreamVal2& value);
PF_Err SetStreamValue(PF_InData* in_data, AEGP_EffectRefH effect, A_long position,
                      const AEGP_StreamVal2& value);

/// What the parameter helpers need without in-data: a suite handler and the time to read at.
struct ParamAccessInfo {
    AEGP_SuiteHandler* suites = nullptr;
    A_Time time{0, 1};
};
/// Like GetStreamValue at `time` (the info's time when null), with the pre-expression flag.
PF_Err GetParamValue(ParamAccessInfo& info, A_long position, AEGP_EffectRefH effect, const A_Time* time,
                     bool preExpression, AEGP_StreamVal2& value);
PF_Err SetParamValue(ParamAccessInfo& info, A_long position, AEGP_EffectRefH effect,
                     const AEGP_StreamVal2& value);

/// Sets or clears the stream's hidden (2) or disabled (16) flag, only when it differs; not undoable.
PF_Err SetParamHideState(PF_InData* in_data, AEGP_EffectRefH effect, A_long position, bool hide);
PF_Err SetParamDisableState(PF_InData* in_data, AEGP_EffectRefH effect, A_long position, bool disable);
/// Shows "Stroke Merge Time" (position 99) enabled or disabled: its current definition with the disabled UI
/// flag set or cleared, handed to the host's parameter-UI update.
PF_Err DisableCureTimeParam(PF_InData* in_data, AEGP_EffectRefH effect, bool disable);
/// With switchOff, unchecks the onion-skin "Enable" box (position 67) when it is checked.
PF_Err DisableOnionskinParam(PF_InData* in_data, AEGP_EffectRefH effect, bool switchOff);

/// True unless the effect's layer is an audio/video layer: lights, cameras, text and shape layers are
/// illegal. A failing host call answers illegal.
bool CheckIllegalLayer(PF_InData* in_data);

/// Stores the colour into the instance's gallery (red, green, blue, alpha) and renews the gallery stamp.
void SetGalleryBrushColor(PF_InData* in_data, const PF_PixelFloat& color);

/// Empties `uids` (giving it memory of its own when it has none) and fills it with the frame-paint
/// identifiers the calling instance's keyframes name.
PF_Err GatherSelfFramePaintKeyframeValues(PF_InData* in_data, OX_Vector<uint64_t>& uids);

/// What GetNameData answers for a name that is empty or cannot be read.
inline constexpr const char* kUnnamedName = "unnamed";

/// The names around the calling instance, UTF-8.
struct TavrinNameData {
    std::string project;
    std::string composition;
    std::string layer;  ///< the layer's own name: a layer the user never renamed has none
};

/// The names of the project, of the composition holding the instance's layer and of that layer, each
/// kUnnamedName when empty or when the host cannot tell it.
TavrinNameData GetNameData(PF_InData* in_data, AEGP_SuiteHandler& suites);

/// Seconds of a time value in a time scale.
inline float TimeR2Float(A_long value, A_u_long scale) {
    return float(value) / float(scale);
}
