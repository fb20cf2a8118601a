// The "PF Param Utils Suite": states of an instance's parameters, to tell whether anything changed.
#pragma once

#include "ae/AE_Effect.h"

/// An opaque fingerprint of parameter values.
struct PF_State {
    A_long reserved[4];
};

enum : PF_ParamIndex {
    /// Every parameter.
    PF_ParamIndex_CHECK_ALL = -1,
    /// Every parameter but those flagged as excluded from input changes.
    PF_ParamIndex_CHECK_ALL_HONOR_EXCLUDE = -4,
};

struct PF_ParamUtilsSuite3 {
    static constexpr const char* kName = "PF Param Utils Suite";
    static constexpr A_long kVersion = 3;
    /// The state of one parameter (its index) or of all; the times are accepted and the whole stream counts.
    PF_Err (*PF_GetCurrentState)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const A_Time* startPT0,
                                 const A_Time* endPT0, PF_State* stateP);
    PF_Err (*PF_AreStatesIdentical)(PF_ProgPtr effect_ref, const PF_State* state1P, const PF_State* state2P,
                                    A_Boolean* samePB);
    /// Changes how a parameter shows (its UI flags, name and flags); the value is not touched.
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* defP);
};
