// A desktop that a driver holds: the clock, the cursor and the keys and buttons that the plug-ins read,
// as a headless host playing a scenario sets them. Only a process whose environment names a driven
// desktop (kDrivenDesktopVariable) has one; everywhere else, a real host among them, every read here
// answers "not driven" and the plug-ins read the system's own clock and input.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>

namespace windesk {

/// The environment variable that names the driven desktop of this process: letters, digits, '_' and
/// '-', up to 32 characters; any other value is ignored (no desktop is driven).
inline constexpr const wchar_t* kDrivenDesktopVariable = L"DAUBRIX_DRIVEN_DESKTOP";

// --- Reader side (the plug-ins). Thread-safe; each read of a driven value is counted.

/// The driven clock in milliseconds since the Unix epoch; false while nobody drives it.
bool DrivenClockMs(int64_t& milliseconds);
/// The driven cursor position in screen pixels; false while the desktop is not driven.
bool DrivenCursor(POINT& position);
/// Whether the virtual key (or mouse button: VK_LBUTTON, ...) is down on the driven desktop; false
/// (with `down` untouched) while the desktop is not driven.
bool DrivenKey(int virtualKey, bool& down);

// --- Driver side (the host).

/// Holds a driven desktop named `tag` for its lifetime: the clock and input start undriven, and the
/// first call of a setter below drives them. Throws std::system_error when the shared state cannot be
/// made, std::invalid_argument for a tag outside the allowed characters.
class DrivenDesktop {
  public:
    explicit DrivenDesktop(const std::string& tag);
    ~DrivenDesktop();
    DrivenDesktop(const DrivenDesktop&) = delete;
    DrivenDesktop& operator=(const DrivenDesktop&) = delete;

    /// The driven desktop named by this process's environment, or null.
    static DrivenDesktop* Current();

    /// 0 gives the real clock back.
    void DriveClock(int64_t milliseconds);
    void DriveCursor(POINT position);
    void DriveKey(int virtualKey, bool down);
    /// Reads of the driven cursor so far, by any thread.
    uint64_t CursorReads() const;
    /// Whether a thread other than the calling one that has read the driven cursor is still there, in
    /// this process or another: a poller that falls silent has hung if so, and stopped if not. A reader
    /// goes unnoted while the few places of the record are held by readers that are still there.
    bool OtherCursorReaderRuns() const;
    /// Waits until every other thread that polls the driven clock has read it `reads` more times. A
    /// thread that has not read it for `quietMs` of real time, or has ended, is not polling. Gives up
    /// after `limitMs`.
    void AwaitClockReaders(int reads, int quietMs, int limitMs) const;

    /// The state the driver shares with the readers (in the implementation).
    struct Shared;

  private:
    HANDLE m_mapping = nullptr;
    Shared* m_state = nullptr;
};

}  // namespace windesk
