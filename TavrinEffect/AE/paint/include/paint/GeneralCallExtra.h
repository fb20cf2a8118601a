// The extra record of PF_Cmd_COMPLETELY_GENERAL: how the monitor tells an effect instance, through the
// host's generic effect call, what it is called for.
#pragma once

#include "ae/AE_Types.h"

struct GeneralCallExtra {
    A_long kind;
    void* data;
};

/// Kinds of GeneralCallExtra.
enum : A_long {
    kGeneralCallBufferGrabbed = 1,  ///< data null: a composition-buffer grab of this instance completed
    kGeneralCallBrushCount = 2,     ///< data: A_long that receives the count of the instance's brushes
    kGeneralCallBrushList = 3,      ///< data: OX_Vector<std::uint64_t> that receives their identifiers
};
