// Host error codes. Every host call and every entry point returns one; 0 is success.
#pragma once

#include "ae/AE_Types.h"

enum : PF_Err {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    /// What the suite handler throws when a suite cannot be acquired.
    PF_Err_BAD_CALLBACK_PARAM = 516,
    /// An interrupted or incomplete render.
    PF_Interrupt_CANCEL = 517,
};

using AEGP_Err = PF_Err;
using SPErr = A_long;
constexpr SPErr kSPNoError = 0;
/// What the suite registry answers for a name and version it does not hold.
constexpr SPErr kSPSuiteNotFoundError = 0x21534E46;  // '!SNF'
