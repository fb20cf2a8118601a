#pragma once
// What the kernel says of one thread of this process: whether it waits for a processor and how often it
// has gone to sleep. A driver tells a thread the machine starves from one that sleeps by it.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace macos::posix {

struct ThreadSchedule {
    bool runnable = false;  // running, or ready and waiting for a processor
    uint64_t sleeps = 0;    // times it gave up its processor to sleep or block: once per poller's pass
};

/// Nanoseconds the calling thread has run or waited for a processor since it started; 0 when the system
/// does not say. What is left of the time since some moment it spent asleep or blocked.
uint64_t CurrentThreadBusyNs();

/// The same for a recorded thread (CurrentSessionThread); none once it has ended or when the system does not
/// say.
std::optional<uint64_t> SessionThreadBusyNs(uint64_t sessionThread);

/// The calling thread's kernel id.
pid_t CurrentThreadId();

/// How often the calling thread has gone to sleep; cheap enough for every clock read.
uint64_t CurrentThreadSleeps();

/// The calling thread as the session's state records it: process id << 32 | thread id. Asked afresh each
/// time, since a forked child's thread is not its parent's.
uint64_t CurrentSessionThread();

/// The process of a recorded thread.
inline pid_t ProcessOf(uint64_t thread) {
    return pid_t(uint32_t(thread >> 32));
}

/// A recorded thread's place among slots.
struct ThreadSlot {
    std::size_t index = 0;
    bool taken = false;  // taken by this call: what the slot's other records say is of an earlier thread
};

/// The calling thread's place among `slots` (recorded threads, 0 free): the one it holds, else one it
/// takes, free or held by a thread that has ended. None when every slot is held by a live thread.
std::optional<ThreadSlot> TakeThreadSlot(std::span<std::atomic<uint64_t>> slots);

/// Whether a thread of this process other than the calling one runs or waits for a processor.
bool OtherThreadRunnable();

/// The schedule of thread `tid` of this process (or of process `process`); none once the thread has ended
/// or when the system does not say.
std::optional<ThreadSchedule> ReadThreadSchedule(pid_t tid, pid_t process = 0);

/// The schedule of a recorded thread (CurrentSessionThread), of whichever process.
std::optional<ThreadSchedule> ReadSessionThreadSchedule(uint64_t sessionThread);

/// Whether a recorded thread sleeps for a set time, as a poller does between its passes; false while it
/// runs, waits on something without a time limit (a lock, a condition, a read), or when the system does
/// not say.
bool InTimedSleep(uint64_t sessionThread);

}  // namespace macos::posix
