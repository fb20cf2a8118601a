// How much memory the host process can still take, so that a render too large for the machine stops
// with a message before it starts.
#pragma once

#include "c4d/c4d_math.h"

namespace c4dhost {

/// Bytes the process can still allocate once `threads` more threads run: the machine's available memory,
/// bounded by the process's own limits (address space, data) less what it already holds and less what
/// starting the threads takes of them (each thread's stack and, natively, the allocator arena it gets,
/// which take address space whether or not they are used). -1 when the system does not tell.
Int64 AvailableMemory(Int32 threads = 0);

}  // namespace c4dhost
