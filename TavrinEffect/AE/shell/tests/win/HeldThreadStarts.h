// The thread starts a loaded module makes through its own imports, held or refused on demand: its import
// of CreateThread is pointed at the test's. A held start creates the thread suspended, so that a test can
// let it run when it chooses (after the module's host has let the module go, say); a refused start fails
// as on a system that can start no more threads.
#pragma once

#include <windows.h>

#include <chrono>

namespace testthreads {

class HeldThreadStarts {
  public:
    /// Points `module`'s CreateThread import at the test's; every start passes until one is armed. The
    /// import stays pointed there for the module's life.
    explicit HeldThreadStarts(HMODULE module);
    ~HeldThreadStarts();
    HeldThreadStarts(const HeldThreadStarts&) = delete;
    HeldThreadStarts& operator=(const HeldThreadStarts&) = delete;

    /// False when the module imports no CreateThread.
    bool Installed() const { return m_installed; }
    /// The module's next thread start is made suspended.
    void HoldNextStart();
    /// The module's next thread start fails (ERROR_NOT_ENOUGH_MEMORY).
    void RefuseNextStart();
    /// Waits until the armed start was made; false when `limit` passed first.
    bool WaitForStart(std::chrono::seconds limit);
    /// The held thread (owned here; null when none was held).
    HANDLE HeldThread() const;

  private:
    bool m_installed = false;
};

}  // namespace testthreads
