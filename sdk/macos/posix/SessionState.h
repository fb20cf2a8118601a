#pragma once
// The state one login session shares between its processes: a small file in the session's folder,
// mapped by every process that reads or drives the pointer or the clock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>

namespace macos::posix {

/// Threads of the session that read the pointer's location and are remembered; a session has few pollers.
inline constexpr std::size_t kLocationReaderSlots = 8;
/// Threads of the session that read the driven clock and are remembered, with how often and when last:
/// kept here, not per copy of this library, since a plug-in carries a copy of its own.
inline constexpr std::size_t kClockReaderSlots = 32;

struct SharedSessionState {
    std::atomic<uint64_t> location;  // both pointer coordinates in one word, so a read is never torn
    std::atomic<uint32_t> buttons;
    std::atomic<uint64_t> modifiers;
    std::atomic<uint64_t> locationReads;  // reads of the system pointer's location, by any process
    std::atomic<uint64_t> locationReaders[kLocationReaderSlots];  // process id << 32 | thread id; 0 free
    std::atomic<int64_t> clockMs;                           // the driven clock; 0 while nobody drives it
    std::atomic<uint64_t> clockReaders[kClockReaderSlots];  // as locationReaders
    std::atomic<uint64_t> clockReads[kClockReaderSlots];
    std::atomic<int64_t> clockLastReadNs[kClockReaderSlots];     // steady clock
    std::atomic<uint64_t> clockSleepsAtRead[kClockReaderSlots];  // the reader's sleeps at its last read
    std::atomic<uint64_t> clockPasses[kClockReaderSlots];        // its passes in a row that read it
    std::atomic<uint64_t> eventsHandled;  // global events the session's monitors have handled
    std::atomic<uint64_t> keys[2];        // the key map: virtual key k is bit k % 64 of word k / 64
    std::atomic<uint64_t> clockBusyNsAtRead[kClockReaderSlots];  // the reader's busy time at its last read
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the state is shared between processes");

/// Runs `access` on the current session's state under a lock; the state is mapped again when the
/// session changes (tests switch sessions), so no caller keeps a pointer into a replaced mapping.
/// Throws std::system_error when the state file cannot be had.
template <typename Access>
auto WithSessionState(Access access);

/// The current session's state file.
std::filesystem::path SessionStatePath();

/// The mapping of `path`, mapped the first time and kept while the path stays the same; the caller
/// holds SessionStateLock().
SharedSessionState& MappedSessionState(const std::filesystem::path& path);
std::mutex& SessionStateLock();

template <typename Access>
auto WithSessionState(Access access) {
    const std::filesystem::path path = SessionStatePath();
    std::lock_guard guard(SessionStateLock());
    return access(MappedSessionState(path));
}

}  // namespace macos::posix
