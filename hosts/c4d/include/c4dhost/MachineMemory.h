// How much memory the host process can still take, so that a render too large for the machine stops
// with a message before it starts.
#pragma once

#include "c4d/c4d_math.h"

namespace c4dhost {

/// Bytes the process can still allocate: the machine's available memory, bounded by the process's own
/// limits (address space, data) less what it already holds. -1 when the system does not tell.
Int64 AvailableMemory();

}  // namespace c4dhost
