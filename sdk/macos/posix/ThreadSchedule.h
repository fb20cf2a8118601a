#pragma once
// What the kernel says of one thread of this process: whether it waits for a processor and how often it
// has gone to sleep. A driver tells a thread the machine starves from one that sleeps by it.

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace macos::posix {

struct ThreadSchedule {
    bool runnable = false;  // running, or ready and waiting for a processor
    uint64_t sleeps = 0;    // times it gave up its processor to sleep or block: once per poller's pass
};

/// The calling thread's kernel id.
pid_t CurrentThreadId();

/// How often the calling thread has gone to sleep; cheap enough for every clock read.
uint64_t CurrentThreadSleeps();

/// Whether a thread of this process other than the calling one runs or waits for a processor.
bool OtherThreadRunnable();

/// The schedule of thread `tid` of this process (or of process `process`); none once the thread has ended
/// or when the system does not say.
std::optional<ThreadSchedule> ReadThreadSchedule(pid_t tid, pid_t process = 0);

}  // namespace macos::posix
