/*
 * Simulates a user editing one parameter. The value is stored, and only a parameter flagged
 * SUPERVISE then gets PF_Cmd_USER_CHANGED_PARAM with the current parameters, followed by Touch if
 * that call succeeds. Index 0 and indexes past the end are refused.
 */
#include "aehost/ParamChanges.h"

#include "aehost/EffectLifecycle.h"

namespace aehost {

PF_Err UserChangesParam(AeHost& host, EffectModule& effect, EffectInstance& instance, PF_ParamIndex index,
                        double value) {
    if (index <= 0 || static_cast<std::size_t>(index) >= instance.params.size())
        return PF_Err_BAD_CALLBACK_PARAM;
    ParamStream& stream = instance.params[static_cast<std::size_t>(index)];
    stream.value = value;
    if ((stream.def.flags & PF_ParamFlag_SUPERVISE) == 0) return PF_Err_NONE;
    PF_UserChangedParamExtra changed{index};
    CurrentParams params(instance);
    EffectCall call;
    call.params = params.Pointers();
    const PF_Err err = host.Call(effect, PF_Cmd_USER_CHANGED_PARAM, call, &instance, &changed);
    if (err != PF_Err_NONE) return err;
    return Touch(host, effect, instance);  // the parameter-UI update
}

}  // namespace aehost
