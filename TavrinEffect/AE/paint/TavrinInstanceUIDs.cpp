#include "TavrinInstanceUIDs.h"

#include <cstring>

#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "foundation/OXLD_Memory_Handler.h"
#include "paint/GeneralCallExtra.h"

namespace {

// The 64-bit word at `offset` of an arbitrary-data value, when the value is long enough to hold it.
bool ReadHandleWord(SPBasicSuite* basic, PF_Handle handle, std::size_t offset, uint64_t& word) {
    if (handle == nullptr) return false;
    const OX_MemoryAccessInfo info{basic};
    if (OXLD_GetHandleSize(info, handle) < offset + sizeof word) return false;
    const void* data = OXLD_LockHandle(info, handle);
    if (data != nullptr) std::memcpy(&word, static_cast<const uint8_t*>(data) + offset, sizeof word);
    OXLD_UnlockHandle(info, handle);
    return data != nullptr;
}

// Returns the first keyframe whose value the host could not give; the others are read all the same.
PF_Err AppendKeyframeUIDs(OX_AE_ParamObj& param, SPBasicSuite* basic, AEGP_SuiteHandler& suites, int count,
                          OX_Vector<uint64_t>& uids) {
    const AEGP_KeyframeSuite4& keyframes = suites.Get<AEGP_KeyframeSuite4>();
    const AEGP_StreamSuite9& streams = suites.Get<AEGP_StreamSuite9>();
    PF_Err first = PF_Err_NONE;
    for (int key = 0; key < count; ++key) {
        AEGP_StreamValue2 value{};
        if (const PF_Err err = keyframes.AEGP_GetNewKeyframeValue(0, param.stream, key, &value)) {
            if (first == PF_Err_NONE) first = err;
            continue;
        }
        uint64_t uid = 0;
        if (ReadHandleWord(basic, value.val.arbH, kKeyframeUIDOffset, uid)) uids.Append(uid);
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
    if (err == PF_Err_NONE) {
        const int count = param.GetNumKeyframes();
        if (count > 0) {
            err = AppendKeyframeUIDs(param, basic, suites, count, uids);
        } else if ((err = param.GetValue()) == PF_Err_NONE) {
            uint64_t uid = 0;
            if (ReadHandleWord(basic, param.value.value.val.arbH, kKeyframeUIDOffset, uid)) uids.Append(uid);
        }
    }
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

uint64_t GetInstanceGlimmetValue(AEGP_EffectRefH effect, SPBasicSuite* basic, AEGP_SuiteHandler&) {
    OX_AE_ParamObj param(basic);
    param.effect = effect;
    param.paramIndex = kEffectDataStateIndex;
    uint64_t uid = 0;
    if (param.Aquire() == PF_Err_NONE && param.GetValue() == PF_Err_NONE)
        ReadHandleWord(basic, param.value.value.val.arbH, kStateGlimmetUIDOffset, uid);
    param.Release();
    return uid;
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
    uids.Resize(count);
    if (count <= 0) return PF_Err_NONE;
    std::memset(uids.items, 0, sizeof(uint64_t) * std::size_t(count));
    GeneralCallExtra listCall{kGeneralCallBrushList, &uids};
    return effects.AEGP_EffectCallGeneric(pluginId, effect, &timeZero, PF_Cmd_COMPLETELY_GENERAL, &listCall);
}
