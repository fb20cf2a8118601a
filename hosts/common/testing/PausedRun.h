// A built program run in the background and held at one call (paused_call.cpp under it), so that a test
// acts at that moment: plays another run, or ends the program with a signal.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "CommandRun.h"

namespace hosttesting {

class PausedRun {
  public:
    /// Starts `command` (shell syntax, after the environment) held where `pause` says
    /// ("DAUBRIX_PAUSE_MKDIR='/path'" or "DAUBRIX_PAUSE_FSYNC=name"); `gate` is an empty folder of the
    /// test's own.
    PausedRun(const std::string& module, const std::string& pause, const std::filesystem::path& gate,
              const std::string& command)
        : m_gate(gate) {
        std::filesystem::create_directories(gate);
        const std::string held = "env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" + module + " " +
                                 pause + " DAUBRIX_PAUSE_GATE='" + gate.string() + "' " + command;
        m_thread = std::thread([this, held] {
            m_outcome = RunCommand(held);
            m_ended = true;
        });
    }
    ~PausedRun() {
        Go();
        if (m_thread.joinable()) m_thread.join();
    }
    PausedRun(const PausedRun&) = delete;
    PausedRun& operator=(const PausedRun&) = delete;

    /// Waits until the program is held; false when it ended without reaching the call.
    bool AwaitPause() {
        while (!std::filesystem::exists(m_gate / "paused")) {
            if (m_ended) return false;
            usleep(1000);
        }
        return true;
    }
    /// The held program's process id.
    pid_t Pid() const {
        long pid = 0;
        std::ifstream(m_gate / "paused") >> pid;
        return pid_t(pid);
    }
    /// Lets the program go on.
    void Go() { std::ofstream(m_gate / "go").put('g'); }
    /// Lets the program go on and waits for its end.
    CommandOutcome Finish() {
        Go();
        m_thread.join();
        return m_outcome;
    }

  private:
    std::filesystem::path m_gate;
    std::thread m_thread;
    std::atomic<bool> m_ended = false;
    CommandOutcome m_outcome;
};

}  // namespace hosttesting
