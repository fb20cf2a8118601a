// Parameter changes made in the effect controls: the stream takes the value, and a supervised parameter
// then gets the two calls the host makes after such a change.
#pragma once

#include "aehost/AeHost.h"

namespace aehost {

/// The user (or a script) sets the parameter at `index` to `value`. When its definition asks for
/// supervision (PF_ParamFlag_SUPERVISE), the host then calls PF_Cmd_USER_CHANGED_PARAM with the position
/// and PF_Cmd_UPDATE_PARAMS_UI. Returns the first error of those calls; an index without a stream is refused.
PF_Err UserChangesParam(AeHost& host, EffectModule& effect, EffectInstance& instance, PF_ParamIndex index,
                        double value);

}  // namespace aehost
