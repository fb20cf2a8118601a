// Another run into a folder, played by a process that holds the folder as a run does and is then killed.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "hostfolders/HeldFolder.h"

namespace hosttesting {

// Stands in for another run holding a folder: the holding is done in a forked child process, which
// this object kills.
class FolderHolder {
  public:
    explicit FolderHolder(const std::string& folder) {
        int ends[2];
        if (pipe(ends) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ends[0]);
            char held = 'n';
            try {
                // release() abandons the unique_ptr, so the hold's handle stays open until the
                // child is killed.
                if (hostfolders::HoldFolder(folder).release() != nullptr) held = 'h';
            } catch (...) {
            }
            // Reports 'h' or 'n' to the parent, then waits forever holding the folder; if the
            // report cannot be written, the child exits.
            if (write(ends[1], &held, 1) == 1)
                for (;;) pause();
            _exit(1);
        }
        close(ends[1]);
        char held = 'n';
        // Held() is true only when fork succeeded and the child reported 'h'. If pipe or fork
        // failed, it is false.
        m_held = m_pid > 0 && read(ends[0], &held, 1) == 1 && held == 'h';
        close(ends[0]);
    }
    ~FolderHolder() { Kill(); }
    FolderHolder(const FolderHolder&) = delete;
    FolderHolder& operator=(const FolderHolder&) = delete;
    bool Held() const { return m_held; }
    void Kill() {
        if (m_pid <= 0) return;
        // Killing and reaping the child closes its handles, which ends its hold. Setting m_pid to
        // -1 makes a second Kill, such as the one in the destructor, do nothing.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

  private:
    pid_t m_pid = -1;
    bool m_held = false;
};

}  // namespace hosttesting
