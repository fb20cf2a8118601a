// Ending cleanly when the user or a supervisor (timeout, a shell's Ctrl-C) ends the program with SIGTERM or
// SIGINT: a file being written is finished first, and what the program holds outside its outputs (runtime
// sockets and folders) is removed, before the program ends as the signal ends it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace hostending {

/// Installs the handling of SIGTERM and SIGINT for the process (once; later calls do nothing): on either,
/// a watching thread waits for every DeferTermination in progress, runs the cleanups registered, and ends
/// the process by the signal. Call it from main before threads start. Where the system has no such
/// signals (Windows) it does nothing.
void EndCleanlyOnTermination();

/// A stretch of work that a termination waits for (writing a file whole), held for its scope. May nest.
class DeferTermination {
  public:
    DeferTermination();
    ~DeferTermination();
    DeferTermination(const DeferTermination&) = delete;
    DeferTermination& operator=(const DeferTermination&) = delete;
};

/// A cleanup run when the process is ended by a signal, registered for this object's life. It runs on the
/// watching thread while every other thread is stopped where it stood: it takes no lock of theirs.
class TerminationCleanup {
  public:
    explicit TerminationCleanup(std::function<void()> cleanup);
    ~TerminationCleanup();
    TerminationCleanup(const TerminationCleanup&) = delete;
    TerminationCleanup& operator=(const TerminationCleanup&) = delete;

  private:
    int m_id;
};

}  // namespace hostending
