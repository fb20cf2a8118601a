// The player's timeline: while a scenario plays, the desktop session's clock (macos/Clock.h) shows the
// timeline's time rather than the wall clock, so every process of the session stamps a pointer sample,
// a pen press or an idle at the time the scenario gives it, however busy the machine is.
#pragma once

#include <cstdint>

namespace aehost {

/// Where a run's timeline starts on the wall clock (2026-01-01 00:00 UTC): a fixed time, so that what the
/// plug-ins stamp and store is the same on every run.
inline constexpr int64_t kTimelineEpochMs = 1767225600000;

/// Holds the session's clock for its lifetime; the destructor gives the real clock back. One at a time
/// per session; not thread-safe (the player's thread moves it).
class SessionTimeline {
  public:
    /// Throws std::system_error when the session's clock cannot be held.
    SessionTimeline();
    ~SessionTimeline();
    SessionTimeline(const SessionTimeline&) = delete;
    SessionTimeline& operator=(const SessionTimeline&) = delete;

    /// Milliseconds since the timeline's start.
    double NowMs() const { return m_nowMs; }
    /// Moves the clock to `ms` after the start; a time before the present is ignored (the clock never
    /// goes back). The session sees whole milliseconds.
    void MoveTo(double ms);
    void Advance(double ms) { MoveTo(m_nowMs + ms); }

  private:
    double m_nowMs = 0;
};

}  // namespace aehost
