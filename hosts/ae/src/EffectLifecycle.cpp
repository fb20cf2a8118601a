/*
 * Manages an effect instance's life on a layer. It adds an instance whose parameter streams are
 * filled from the effect's definitions or from another instance, runs the sequence setup, resetup
 * and setdown commands, and removes the instance again. Arbitrary-data values are made and freed
 * by the effect itself. ArbNew through ArbUnflatten each pack a PF_ArbParamsExtra for one selector
 * and send it as PF_Cmd_ARBITRARY_CALLBACK. Each removal path here runs ReleaseValues before the
 * project drops the instance, so the effect disposes every handle it made. UnloadEffect removes
 * all of a module's instances before its global setdown.
 */
#include "aehost/EffectLifecycle.h"

#include <algorithm>

#include "aehost/ParamCheckout.h"

namespace aehost {

namespace {

// Sends one arbitrary-data request for the parameter `def`. No instance is passed, because the
// callback works on values rather than on a layer's effect.
PF_Err CallArb(AeHost& host, EffectModule& effect, const PF_ParamDef& def, PF_ArbParamsExtra& extra,
               void* refcon) {
    extra.id = def.u.arb_d.id;
    // The refcon is written through the new-function record of the union; selector records that
    // begin with a refcon read it from the same place.
    extra.u.new_func_params.refconPV = refcon;
    EffectCall call;
    return host.Call(effect, PF_Cmd_ARBITRARY_CALLBACK, call, nullptr, &extra);
}

// Zero-initialises the record, so the id, the refcon and every union field a selector leaves unset
// start at zero.
PF_ArbParamsExtra Extra(PF_FunctionSelector which) {
    PF_ArbParamsExtra extra{};
    extra.which_function = which;
    return extra;
}

// A new stream's value; a slider's is kept inside its valid range, as the host keeps every value it
// holds (a default below the minimum gives the minimum).
double NumericValue(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER:
            return std::clamp(def.u.fs_d.value, double(def.u.fs_d.valid_min), double(def.u.fs_d.valid_max));
        case PF_Param_POPUP:
            // A popup takes its default choice, not a current value.
            return def.u.pd.dephault;
        case PF_Param_SLIDER:
            return std::clamp(def.u.slider_d.value, def.u.slider_d.valid_min, def.u.slider_d.valid_max);
        case PF_Param_CHECKBOX:
            return def.u.sd.value;
        default:
            // Other types get 0. Arbitrary-data streams get their handle separately in
            // FillStreams.
            return 0;
    }
}

// Disposes every arbitrary-data handle the instance holds, both in its keyframes and in its
// current value, and nulls each one. A second release therefore disposes nothing twice. Streams of
// other types are not touched.
void ReleaseValues(AeHost& host, EffectModule& effect, EffectInstance& instance) {
    host.ProjectApi().ForgetInstance(instance);
    for (ParamStream& stream : instance.params) {
        if (stream.def.param_type != PF_Param_ARBITRARY_DATA) continue;
        for (Keyframe& key : stream.keyframes) {
            if (key.arb != nullptr) ArbDispose(host, effect, stream.def, key.arb);
            key.arb = nullptr;
        }
        // A stream whose value was never made is skipped, for example when FillStreams stopped
        // early.
        if (stream.def.u.arb_d.value == nullptr) continue;
        ArbDispose(host, effect, stream.def, stream.def.u.arb_d.value);
        stream.def.u.arb_d.value = nullptr;
    }
}

// A duplicate keeps the source's keyframes, name and flags; arbitrary values are copied by the effect.
PF_Err CopyKeyframes(AeHost& host, EffectModule& effect, const ParamStream& source, ParamStream& stream) {
    stream.name = source.name;
    stream.flags = source.flags;
    for (const Keyframe& key : source.keyframes) {
        // The copy keeps the key's other fields, but its handle is cleared so the two streams
        // never share one. It is pushed before ArbCopy writes into the stored entry, so a failed
        // copy still leaves the keyframe listed for ReleaseValues.
        Keyframe copy = key;
        copy.arb = nullptr;
        stream.keyframes.push_back(copy);
        if (key.arb == nullptr) continue;
        if (PF_Err err = ArbCopy(host, effect, stream.def, key.arb, &stream.keyframes.back().arb)) return err;
    }
    return PF_Err_NONE;
}

// Each stream takes its definition; an arbitrary-data value is a copy of the default.
PF_Err FillStreams(AeHost& host, EffectModule& effect, EffectInstance& instance,
                   const std::vector<PF_ParamDef>& defs, const EffectInstance* copyOf) {
    // Index 0 is never filled. Streams 1 to defs.size()-1 are written, so instance.params must
    // hold at least defs.size() entries.
    for (std::size_t i = 1; i < defs.size(); ++i) {
        ParamStream& stream = instance.params[i];
        stream.def = copyOf != nullptr ? copyOf->params[i].def : defs[i];
        stream.name = stream.def.name;
        stream.value = copyOf != nullptr ? copyOf->params[i].value : NumericValue(defs[i]);
        if (stream.def.param_type != PF_Param_ARBITRARY_DATA) continue;
        const PF_Handle source =
            copyOf != nullptr ? copyOf->params[i].def.u.arb_d.value : defs[i].u.arb_d.dephault;
        // Cleared before the effect is called, so the new stream never points at the source's
        // handle or the definition's handle, even when the call fails.
        stream.def.u.arb_d.value = nullptr;
        const PF_Err err = source != nullptr
                               ? ArbCopy(host, effect, stream.def, source, &stream.def.u.arb_d.value)
                               : ArbNew(host, effect, stream.def, &stream.def.u.arb_d.value);
        if (err != PF_Err_NONE) return err;
        // Only a duplicate gets keyframes; a new instance starts with none.
        if (copyOf != nullptr) {
            if (PF_Err keyErr = CopyKeyframes(host, effect, copyOf->params[i], stream)) return keyErr;
        }
    }
    return PF_Err_NONE;
}

// Yields either a complete instance or none at all, and `*added` is set only on success. The count
// floors at 0: four definitions give 3, and an empty list gives max(0,1)-1 = 0 instead of an
// unsigned wrap.
PF_Err AddInstanceCopy(AeHost& host, EffectModule& effect, Layer& layer, const EffectInstance* copyOf,
                       EffectInstance** added) {
    const auto count = static_cast<int>(std::max<std::size_t>(effect.definitions.size(), 1) - 1);
    EffectInstance& instance = host.GetProject().AddEffect(layer, effect.installedKey, count);
    const PF_Err err = FillStreams(host, effect, instance, effect.definitions, copyOf);
    // Handles made before the failure are disposed, then the half-filled instance is dropped.
    if (err != PF_Err_NONE) {
        ReleaseValues(host, effect, instance);
        host.GetProject().RemoveEffect(instance);
        return err;
    }
    *added = &instance;
    return PF_Err_NONE;
}

}  // namespace

PF_Err ArbNew(AeHost& host, EffectModule& effect, const PF_ParamDef& def, PF_Handle* value) {
    PF_ArbParamsExtra extra = Extra(PF_Arbitrary_NEW_FUNC);
    extra.u.new_func_params.arbPH = value;
    return CallArb(host, effect, def, extra, def.u.arb_d.refconPV);
}

PF_Err ArbCopy(AeHost& host, EffectModule& effect, const PF_ParamDef& def, PF_Handle source,
               PF_Handle* copy) {
    PF_ArbParamsExtra extra = Extra(PF_Arbitrary_COPY_FUNC);
    extra.u.copy_func_params.src_arbH = source;
    extra.u.copy_func_params.dst_arbPH = copy;
    return CallArb(host, effect, def, extra, def.u.arb_d.refconPV);
}

PF_Err ArbDispose(AeHost& host, EffectModule& effect, const PF_ParamDef& def, PF_Handle value) {
    PF_ArbParamsExtra extra = Extra(PF_Arbitrary_DISPOSE_FUNC);
    extra.u.dispose_func_params.arbH = value;
    return CallArb(host, effect, def, extra, def.u.arb_d.refconPV);
}

PF_Err ArbCompare(AeHost& host, EffectModule& effect, const PF_ParamDef& def, PF_Handle a, PF_Handle b,
                  A_long* result) {
    PF_ArbParamsExtra extra = Extra(PF_Arbitrary_COMPARE_FUNC);
    extra.u.compare_func_params.a_arbH = a;
    extra.u.compare_func_params.b_arbH = b;
    extra.u.compare_func_params.compareP = result;
    return CallArb(host, effect, def, extra, def.u.arb_d.refconPV);
}

PF_Err ArbInterpolate(AeHost& host, EffectModule& effect, const PF_ParamDef& def, PF_Handle left,
                      PF_Handle right, double amount, PF_Handle* out) {
    PF_ArbParamsExtra extra = Extra(PF_Arbitrary_INTERP_FUNC);
    extra.u.interp_func_params.left_arbH = left;
    extra.u.interp_func_params.right_arbH = right;
    extra.u.interp_func_params.tF = amount;
    extra.u.interp_func_params.interpPH = out;
    return CallArb(host, effect, def, extra, def.u.arb_d.refconPV);
}

// Makes two calls. The first asks for the flat size; the second flattens into a buffer of exactly
// that size. If the effect reports 12, `bytes` becomes 12 zeros before it is filled. A failed
// sizing call leaves `bytes` unchanged.
PF_Err ArbFlatten(AeHost& host, EffectModule& effect, const PF_ParamDef& def, PF_Handle value,
                  std::vector<std::uint8_t>& bytes) {
    A_u_long size = 0;
    PF_ArbParamsExtra sizing = Extra(PF_Arbitrary_FLAT_SIZE_FUNC);
    sizing.u.flat_size_func_params.arbH = value;
    sizing.u.flat_size_func_params.flat_data_sizePLu = &size;
    if (PF_Err err = CallArb(host, effect, def, sizing, def.u.arb_d.refconPV)) return err;
    bytes.assign(size, 0);
    PF_ArbParamsExtra flatten = Extra(PF_Arbitrary_FLATTEN_FUNC);
    flatten.u.flatten_func_params.arbH = value;
    flatten.u.flatten_func_params.buf_sizeLu = size;
    flatten.u.flatten_func_params.flat_dataPV = bytes.data();
    return CallArb(host, effect, def, flatten, def.u.arb_d.refconPV);
}

PF_Err ArbUnflatten(AeHost& host, EffectModule& effect, const PF_ParamDef& def,
                    std::span<const std::uint8_t> bytes, PF_Handle* value) {
    PF_ArbParamsExtra extra = Extra(PF_Arbitrary_UNFLATTEN_FUNC);
    // The span's size is narrowed to the SDK's unsigned long type.
    extra.u.unflatten_func_params.buf_sizeLu = static_cast<A_u_long>(bytes.size());
    extra.u.unflatten_func_params.flat_dataPV = bytes.data();
    extra.u.unflatten_func_params.arbPH = value;
    return CallArb(host, effect, def, extra, def.u.arb_d.refconPV);
}

void DisposeDefinitions(AeHost& host, EffectModule& effect) {
    std::vector<PF_ParamDef> defs;
    // Swapping first leaves effect.definitions empty before any dispose callback runs. Each
    // non-null arbitrary default is disposed once.
    defs.swap(effect.definitions);
    for (const PF_ParamDef& def : defs) {
        if (def.param_type == PF_Param_ARBITRARY_DATA && def.u.arb_d.dephault != nullptr)
            ArbDispose(host, effect, def, def.u.arb_d.dephault);
    }
}

// Only fills the streams; no sequence command is sent.
PF_Err AddInstance(AeHost& host, EffectModule& effect, Layer& layer, EffectInstance** added) {
    return AddInstanceCopy(host, effect, layer, nullptr, added);
}

PF_Err ApplyEffect(AeHost& host, EffectModule& effect, Layer& layer, EffectInstance** applied) {
    EffectInstance* instance = nullptr;
    if (PF_Err err = AddInstance(host, effect, layer, &instance)) return err;
    EffectCall call;
    // If setup fails, the instance is unwound as in AddInstanceCopy, and `*applied` is left unset.
    const PF_Err err = host.Call(effect, PF_Cmd_SEQUENCE_SETUP, call, instance);
    if (err != PF_Err_NONE) {
        ReleaseValues(host, effect, *instance);
        host.GetProject().RemoveEffect(*instance);
        return err;
    }
    *applied = instance;
    return PF_Err_NONE;
}

PF_Err DuplicateEffect(AeHost& host, EffectModule& effect, EffectInstance& source, EffectInstance** copy) {
    EffectCall flatten;
    // The source's sequence data is flattened before anything is added, so a failure here changes
    // nothing.
    if (PF_Err err = host.Call(effect, PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, flatten, &source)) return err;
    PF_Handle flat = flatten.out.sequence_data;
    EffectInstance* added = nullptr;
    if (PF_Err err = AddInstanceCopy(host, effect, *source.layer, &source, &added)) {
        // If adding fails, the flat handle is freed with the host's handle suite, because no
        // instance took it.
        if (flat != nullptr) host.Utils()->handles.host_dispose_handle(flat);
        return err;
    }
    // The copy takes ownership of the flat data and is then told to rebuild from it. It is kept
    // and returned in `*copy` even when resetup fails.
    added->sequenceData = flat;
    EffectCall resetup;
    const PF_Err err = host.Call(effect, PF_Cmd_SEQUENCE_RESETUP, resetup, added);
    *copy = added;
    return err;
}

PF_Err RemoveEffect(AeHost& host, EffectModule& effect, EffectInstance& instance) {
    EffectCall call;
    // Setdown is sent only to an instance that has sequence data. The instance is removed whatever
    // setdown returns.
    const PF_Err err = instance.sequenceData != nullptr
                           ? host.Call(effect, PF_Cmd_SEQUENCE_SETDOWN, call, &instance)
                           : PF_Err_NONE;
    ReleaseValues(host, effect, instance);
    host.GetProject().RemoveEffect(instance);
    return err;
}

// Matches by installed key across every composition's layers and skips items that hold no comp.
// The pointers are gathered before any removal, so UnloadEffect does not walk a list it is
// changing.
std::vector<EffectInstance*> InstancesOf(AeHost& host, const EffectModule& effect) {
    std::vector<EffectInstance*> found;
    for (const auto& item : host.GetProject().Items()) {
        if (!item->comp) continue;
        for (const auto& layer : item->comp->layers) {
            for (const auto& instance : layer->effects) {
                if (instance->installedKey == effect.installedKey) found.push_back(instance.get());
            }
        }
    }
    return found;
}

PF_Err UnloadEffect(AeHost& host, EffectModule& effect) {
    PF_Err first = PF_Err_NONE;
    for (EffectInstance* instance : InstancesOf(host, effect)) {
        const PF_Err err = RemoveEffect(host, effect, *instance);
        // The first removal error is kept and wins over the global setdown's error. Global setdown
        // is still sent.
        if (first == PF_Err_NONE) first = err;
    }
    EffectCall call;
    const PF_Err err = host.Call(effect, PF_Cmd_GLOBAL_SETDOWN, call);
    return first != PF_Err_NONE ? first : err;
}

// User-interface calls run at the host's current time, which the in-data reports as 0.
constexpr double kCurrentSeconds = 0;

// Takes a snapshot of each stream's value at the current time into definitions this object owns.
CurrentParams::CurrentParams(const EffectInstance& instance) {
    m_defs.reserve(instance.params.size());
    for (const ParamStream& stream : instance.params) m_defs.push_back(ParamValueAt(stream, kCurrentSeconds));
}

// The pointers point into m_defs and stay valid only while this object lives unchanged.
std::vector<PF_ParamDef*> CurrentParams::Pointers() {
    std::vector<PF_ParamDef*> pointers;
    for (PF_ParamDef& def : m_defs) pointers.push_back(&def);
    return pointers;
}

PF_Err Touch(AeHost& host, EffectModule& effect, EffectInstance& instance) {
    // `params` lives until the call returns, so the pointers handed to the effect stay valid
    // throughout.
    CurrentParams params(instance);
    EffectCall call;
    call.params = params.Pointers();
    return host.Call(effect, PF_Cmd_UPDATE_PARAMS_UI, call, &instance);
}

}  // namespace aehost
