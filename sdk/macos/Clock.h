#pragma once
// The system's wall clock. On macOS it is the real clock; here a driver of the session (the headless
// host playing a scenario) may hold it on a timeline of its own, so that every process of the session
// (the effect's pointer sampler, the tablet server) stamps pointer and pen samples with the times of
// the timeline rather than with whenever a loaded machine got round to them.

#include <cstdint>

namespace macos {

/// Milliseconds since the Unix epoch: the session's timeline while a driver holds one, else the real
/// wall clock. Thread-safe. Without a session tag (Session.h) it is always the real clock.
int64_t SystemClockMilliseconds();

/// Driver side: holds the session's clock at `milliseconds` until the next call; 0 gives the session
/// back the real clock. Thread-safe; throws std::system_error when the session's state cannot be had.
void DriveSystemClock(int64_t milliseconds);

/// Driver side: waits until every other thread of this process that polls the clock has read it `reads`
/// more times, so that it has run whole passes since the driver's last change. A thread polls while it
/// reads on its wake-ups: one that has woken `quietMs` times since its last read (a millisecond poller's
/// `quietMs` milliseconds), or has slept `quietMs` of real time without waking, does not; one that is
/// ready but waits for a processor does, however long the machine starves it, also when it is met in the
/// sleep that ends a pass the machine drew out (only its time asleep since its read counts as quiet). Gives
/// up after `limitMs`. Thread-safe.
void AwaitClockReaders(int reads, int quietMs, int limitMs);

}  // namespace macos
