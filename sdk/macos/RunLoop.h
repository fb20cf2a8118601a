#pragma once
// The main run loop of a faceless application: waits on file descriptors and calls their handlers on
// the one thread that runs it.

#include <chrono>
#include <functional>
#include <vector>

namespace macos {

class RunLoop {
  public:
    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    /// Calls `onReadable` whenever `fd` can be read (or has hung up). The handler may add or remove
    /// sources, its own included.
    void AddSource(int fd, std::function<void()> onReadable);
    void RemoveSource(int fd);
    /// Calls `onFire` every `interval` while the loop runs (a repeating run-loop timer), until the loop
    /// is destroyed.
    void AddTimer(std::chrono::milliseconds interval, std::function<void()> onFire);

    /// Runs until Stop() or a termination request (SIGTERM, SIGINT), which ends the loop the same way.
    void Run();
    /// Ends Run() after the current handler. Call on the loop's thread.
    void Stop() { m_stopped = true; }

  private:
    struct Source {
        int fd;
        std::function<void()> onReadable;
    };
    std::vector<Source> m_sources;
    std::vector<int> m_timers;
    int m_signals = -1;
    bool m_stopped = false;
};

}  // namespace macos
