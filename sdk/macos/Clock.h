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

/// Driver side: waits until every other thread of this process that reads the clock steadily (a read in
/// the last `quietMs` of real time) has read it `reads` more times, or has gone quiet for `quietMs`. A
/// thread that polls the clock in a loop has then run whole passes since the driver's last change. Gives up
/// after `limitMs`. Thread-safe.
void AwaitClockReaders(int reads, int quietMs, int limitMs);

}  // namespace macos
