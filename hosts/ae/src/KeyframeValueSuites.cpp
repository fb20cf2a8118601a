// Keyframes of arbitrary-data parameters: their times and interpolations, and the value in effect at a
// time handed out as a copy of its bytes in a host handle, which the stream value owns until disposed.
// Numeric streams keep the plain stream functions.
#include <cstring>
#include <mutex>

#include "ae/AEGP_SuiteHandler.h"
#include "aehost/ProjectSuites.h"

namespace aehost {

namespace {
// The project suites that the functions below work on. InstallKeyframeValues sets it, and it must
// be set before any of them is called, because S() dereferences it as is.
ProjectSuites* keyframeSuites = nullptr;
}  // namespace

// These are static members so each can be stored as a plain C function pointer in the stream and
// keyframe suites. They all reach the host state through keyframeSuites.
struct KeyframeValueFunctions {
    static ProjectSuites& S() { return *keyframeSuites; }

    static const ParamStream* ParamOf(AEGP_StreamRefH streamH) {
        return S().EffectParamOf(streamH, "keyframe access");
    }
    // The bytes in effect at the time: the last keyframe at or before it (the first before all), else
    // the static value's handle.
    static std::vector<uint8_t> BytesAt(const ParamStream& param, const A_Time& time,
                                        const PF_HandleCallbacks& handles) {
        // Starting from the first keyframe means a time before every key still uses a key. The
        // loop then keeps the latest key whose time is not after the requested one. Times compare
        // as seconds, so their scales may differ: with keys at 30/30 and 90/30, a time of 2 s
        // gives the first key, 5 s the second, and 0.5 s the first.
        const Keyframe* held = param.keyframes.empty() ? nullptr : &param.keyframes.front();
        for (const Keyframe& key : param.keyframes)
            if (double(key.time.value) / key.time.scale <= double(time.value) / time.scale) held = &key;
        if (held != nullptr) return held->bytes;
        // With no keyframes, the static value is read from its handle. A null handle gives an
        // empty byte string.
        const PF_Handle value = param.def.u.arb_d.value;
        if (value == nullptr) return {};
        const auto* data = static_cast<const uint8_t*>(handles.host_lock_handle(value));
        std::vector<uint8_t> bytes(data, data + handles.host_get_handle_size(value));
        handles.host_unlock_handle(value);
        return bytes;
    }
    static PF_Err GetNewStreamValue(AEGP_PluginID id, AEGP_StreamRefH streamH, AEGP_LTimeMode mode,
                                    const A_Time* timeP, A_Boolean pre, AEGP_StreamValue2* valueP) {
        // The plain function fills the value first. On an error, a stream that is not an effect
        // parameter, or a type other than arbitrary data, its result is returned untouched.
        const PF_Err err = S().m_plainStream.AEGP_GetNewStreamValue(id, streamH, mode, timeP, pre, valueP);
        std::unique_lock lock(S().m_mutex);
        const ParamStream* param = err ? nullptr : ParamOf(streamH);
        if (param == nullptr || param->def.param_type != PF_Param_ARBITRARY_DATA) return err;
        AEGP_SuiteHandler suites(S().m_basic);
        const PF_HandleCallbacks& handles = suites.Get<PF_HandleSuite2>();
        const std::vector<uint8_t> bytes = BytesAt(*param, *timeP, handles);
        // A fresh handle of exactly the held size receives the copy, so the caller's handle never
        // aliases the keyframe or the static value.
        const PF_Handle copy = handles.host_new_handle(A_HandleSize(bytes.size()));
        std::memcpy(handles.host_lock_handle(copy), bytes.data(), bytes.size());
        handles.host_unlock_handle(copy);
        valueP->val.arbH = copy;
        // Recorded so that DisposeStreamValue frees only handles made here.
        S().m_arbValues.insert(copy);
        return PF_Err_NONE;
    }
    static PF_Err DisposeStreamValue(AEGP_StreamValue2* valueP) {
        {
            std::unique_lock lock(S().m_mutex);
            // erase returns 0 for a handle not recorded here, so only this function's copies are
            // disposed, and each only once. The lock scope ends before the plain dispose runs.
            if (valueP != nullptr && S().m_arbValues.erase(valueP->val.arbH) != 0) {
                AEGP_SuiteHandler suites(S().m_basic);
                suites.Get<PF_HandleSuite2>().host_dispose_handle(valueP->val.arbH);
            }
        }
        return S().m_plainStream.AEGP_DisposeStreamValue(valueP);
    }
    static const Keyframe* KeyOf(AEGP_StreamRefH streamH, AEGP_KeyframeIndex index) {
        const ParamStream* param = ParamOf(streamH);
        // Callers hold m_mutex. A negative index or one past the last key gives null, which the
        // suite functions report as a bad parameter.
        if (param == nullptr || index < 0 || size_t(index) >= param->keyframes.size()) return nullptr;
        return &param->keyframes[size_t(index)];
    }
    static PF_Err GetKeyframeTime(AEGP_StreamRefH streamH, AEGP_KeyframeIndex index, AEGP_LTimeMode,
                                  A_Time* timeP) {
        std::unique_lock lock(S().m_mutex);
        const Keyframe* key = KeyOf(streamH, index);
        if (key == nullptr || timeP == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *timeP = key->time;
        return PF_Err_NONE;
    }
    static PF_Err GetKeyframeInterpolation(AEGP_StreamRefH streamH, AEGP_KeyframeIndex index,
                                           AEGP_KeyframeInterpolationType* inP,
                                           AEGP_KeyframeInterpolationType* outP) {
        std::unique_lock lock(S().m_mutex);
        const Keyframe* key = KeyOf(streamH, index);
        if (key == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        // Either out pointer may be null, and is then skipped.
        if (inP != nullptr) *inP = key->inInterpolation;
        if (outP != nullptr) *outP = key->outInterpolation;
        return PF_Err_NONE;
    }
};

void ProjectSuites::InstallKeyframeValues(SuiteRegistry& registry) {
    keyframeSuites = this;
    m_basic = registry.Basic();
    using F = KeyframeValueFunctions;
    // The current stream functions are saved before the two value functions are replaced, so the
    // wrappers can call what they replace.
    m_plainStream = m_stream;
    m_stream.AEGP_GetNewStreamValue = F::GetNewStreamValue;
    m_stream.AEGP_DisposeStreamValue = F::DisposeStreamValue;
    // Keyframe functions already present are kept; these fill only the empty slots.
    if (m_keyframe.AEGP_GetKeyframeTime == nullptr) m_keyframe.AEGP_GetKeyframeTime = F::GetKeyframeTime;
    if (m_keyframe.AEGP_GetKeyframeInterpolation == nullptr)
        m_keyframe.AEGP_GetKeyframeInterpolation = F::GetKeyframeInterpolation;
}

}  // namespace aehost
