/*
 * Reads the 64-bit entity identifiers an effect instance refers to. Arbitrary-data parameters are
 * acquired through OX_AE_ParamObj, and each identifier is copied from a fixed offset of a value's
 * handle: one per keyframe, or one from the current value when the stream has no keyframes. The
 * glimmet identifier comes the same way from the state parameter. Brush identifiers are instead
 * asked of the instance itself by two completely-general calls, the count and then the list. Both
 * parameter readers release the parameter on every path and report an earlier error ahead of the
 * release result.
 */
#include "TavrinInstanceUIDs.h"

#include <cstring>
#include <optional>

#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "foundation/OXLD_Memory_Handler.h"
#include "paint/GeneralCallExtra.h"

namespace {

// The 64-bit word at `offset` of an arbitrary-data value, when the value is long enough to hold it.
// The word at `offset` of the value's handle; none for a value too short for it, which names nothing. An
// error when the host cannot lock the handle: what the value names is then unknown.
PF_Err ReadHandleWord(SPBasicSuite* basic, PF_Handle handle, std::size_t offset,
                      std::optional<uint64_t>& word) {
    // Reset first, so every early return leaves "no word" behind.
    word.reset();
    const OX_MemoryAccessInfo info{basic};
    // The handle must hold the whole word: with an offset of 8, a 15-byte handle yields nothing
    // and is not an error.
    if (handle == nullptr || OXLD_GetHandleSize(info, handle) < offset + sizeof(uint64_t)) return PF_Err_NONE;
    const void* data = OXLD_LockHandle(info, handle);
    if (data == nullptr) return PF_Err_OUT_OF_MEMORY;
    uint64_t value = 0;
    // memcpy is used because the offset need not be aligned for uint64_t.
    std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof value);
    OXLD_UnlockHandle(info, handle);
    word = value;
    return PF_Err_NONE;
}

PF_Err AppendHandleWord(SPBasicSuite* basic, PF_Handle handle, std::size_t offset,
                        OX_Vector<uint64_t>& words) {
    std::optional<uint64_t> word;
    const PF_Err err = ReadHandleWord(basic, handle, offset, word);
    // A value that yields no word appends nothing, so the list can be shorter than the keyframe
    // count; the read error is still passed on.
    if (word) words.Append(*word);
    return err;
}

// Returns the first keyframe whose value the host could not give; the others are read all the same.
PF_Err AppendKeyframeUIDs(OX_AE_ParamObj& param, SPBasicSuite* basic, AEGP_SuiteHandler& suites, int count,
                          OX_Vector<uint64_t>& uids) {
    const AEGP_KeyframeSuite4& keyframes = suites.Get<AEGP_KeyframeSuite4>();
    const AEGP_StreamSuite9& streams = suites.Get<AEGP_StreamSuite9>();
    PF_Err first = PF_Err_NONE;
    for (int key = 0; key < count; ++key) {
        AEGP_StreamValue2 value{};
        // A key whose value could not be fetched has nothing to dispose, so the loop moves on to
        // the next key.
        if (const PF_Err err = keyframes.AEGP_GetNewKeyframeValue(0, param.stream, key, &value)) {
            if (first == PF_Err_NONE) first = err;
            continue;
        }
        const PF_Err read = AppendHandleWord(basic, value.val.arbH, kKeyframeUIDOffset, uids);
        // Only the first error is kept; later ones are dropped, but their keys are still read.
        if (first == PF_Err_NONE) first = read;
        // The value is disposed only after its handle has been read, because arbH belongs to it.
        streams.AEGP_DisposeStreamValue(&value);
    }
    return first;
}

}  // namespace

PF_Err GatherFrameKeyframeValues(AEGP_EffectRefH effect, SPBasicSuite* basic, AEGP_SuiteHandler& suites,
                                 A_long paramIndex, OX_Vector<uint64_t>& uids) {
    OX_AE_ParamObj param(basic);
    param.effect = effect;
    param.paramIndex = paramIndex;
    // A value that cannot be read is an error, not "no paint": the monitor deletes what no instance uses.
    PF_Err err = param.Aquire();
    A_long count = 0;
    if (err == PF_Err_NONE)
        err = suites.Get<AEGP_KeyframeSuite4>().AEGP_GetStreamNumKFs(param.stream, &count);
    if (err == PF_Err_NONE) {
        if (count > 0) {
            err = AppendKeyframeUIDs(param, basic, suites, count, uids);
        } else if ((err = param.GetValue()) == PF_Err_NONE) {
            err = AppendHandleWord(basic, param.value.value.val.arbH, kKeyframeUIDOffset, uids);
        }
    }
    // The release runs even after a failure; its error is returned only when nothing failed before
    // it.
    const PF_Err released = param.Release();
    return err != PF_Err_NONE ? err : released;
}

PF_Err GatherFramePaintKeyframeValues(AEGP_EffectRefH effect, SPBasicSuite* basic, AEGP_SuiteHandler& suites,
                                      OX_Vector<uint64_t>& uids) {
    return GatherFrameKeyframeValues(effect, basic, suites, kPaintKeyframesIndex, uids);
}

PF_Err GatherFrameFillKeyframeValues(AEGP_EffectRefH effect, SPBasicSuite* basic, AEGP_SuiteHandler& suites,
                                     OX_Vector<uint64_t>& uids) {
    return GatherFrameKeyframeValues(effect, basic, suites, kFillKeyframesIndex, uids);
}

PF_Err GetInstanceGlimmetValue(AEGP_EffectRefH effect, SPBasicSuite* basic, AEGP_SuiteHandler&,
                               uint64_t& uid) {
    OX_AE_ParamObj param(basic);
    param.effect = effect;
    param.paramIndex = kEffectDataStateIndex;
    std::optional<uint64_t> word;
    PF_Err err = param.Aquire();
    if (err == PF_Err_NONE) err = param.GetValue();
    if (err == PF_Err_NONE)
        err = ReadHandleWord(basic, param.value.value.val.arbH, kStateGlimmetUIDOffset, word);
    // Gives 0 whenever no word was read, including after an error.
    uid = word.value_or(0);
    const PF_Err released = param.Release();
    return err != PF_Err_NONE ? err : released;
}

PF_Err GetInstanceBrushUIDs(AEGP_EffectRefH effect, SPBasicSuite*, AEGP_SuiteHandler& suites,
                            AEGP_PluginID pluginId, OX_Vector<uint64_t>& uids) {
    const AEGP_EffectSuite3& effects = suites.Get<AEGP_EffectSuite3>();
    const A_Time timeZero{0, 1};
    A_long count = 0;
    GeneralCallExtra countCall{kGeneralCallBrushCount, &count};
    PF_Err err =
        effects.AEGP_EffectCallGeneric(pluginId, effect, &timeZero, PF_Cmd_COMPLETELY_GENERAL, &countCall);
    if (err != PF_Err_NONE) return err;
    // The vector is sized before the list call, which writes into it.
    uids.Resize(count);
    if (count <= 0) return PF_Err_NONE;
    // Zeroing makes any entry the instance leaves unset read as 0.
    std::memset(uids.items, 0, sizeof(uint64_t) * std::size_t(count));
    GeneralCallExtra listCall{kGeneralCallBrushList, &uids};
    return effects.AEGP_EffectCallGeneric(pluginId, effect, &timeZero, PF_Cmd_COMPLETELY_GENERAL, &listCall);
}
