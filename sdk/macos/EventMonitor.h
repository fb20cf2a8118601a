#pragma once
// The global event monitor: a process installs a handler for the desktop's events of some types.
// Events come from a driver (a test, or the headless host replaying pen samples) through
// PostGlobalEvents, which hands them to every monitor installed in the session.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "macos/Events.h"

namespace macos {

class GlobalEventMonitor {
  public:
    using Handler = std::function<void(const Event&)>;

    /// Installs `handler` for the event types in `mask` (see EventMaskBit). Throws std::system_error
    /// when the monitor cannot be installed.
    GlobalEventMonitor(uint64_t mask, Handler handler);
    /// Removes the monitor; events posted afterwards no longer reach this process.
    ~GlobalEventMonitor();
    GlobalEventMonitor(const GlobalEventMonitor&) = delete;
    GlobalEventMonitor& operator=(const GlobalEventMonitor&) = delete;

    /// Readable when events are waiting; for the run loop.
    int FileDescriptor() const { return m_socket; }

    /// Calls the handler, on the calling thread, for every waiting event whose type is in the mask.
    /// Never blocks. Returns the number of events handled.
    size_t DispatchPending();

  private:
    uint64_t m_mask;
    Handler m_handler;
    int m_socket = -1;
    std::filesystem::path m_path;
};

/// Driver side: delivers `events`, in order, to every monitor installed in this session, waiting while
/// a monitor's queue is full. Returns the number of monitors reached. Thread-safe.
size_t PostGlobalEvents(std::span<const Event> events);

/// As PostGlobalEvents, then waits at most `timeout` until every monitor reached has taken the events
/// from its queue and its handlers have run on them (what they publish is visible then): a driver whose
/// monitors must have seen an event before the pointer moves. `taken`, when given, tells whether they were
/// all taken in time. Never call it from the thread that dispatches a monitor of this session.
size_t PostGlobalEventsAndWait(std::span<const Event> events, std::chrono::milliseconds timeout,
                               bool* taken = nullptr);

/// How many monitors are installed in this session: a driver whose events must reach a process that is
/// still starting waits until it has installed its monitor. A monitor of a process that died counts until
/// an event posted to it finds it gone.
size_t InstalledGlobalEventMonitors();

}  // namespace macos
