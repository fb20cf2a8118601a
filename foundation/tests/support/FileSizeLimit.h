// A disk that fills up, for any user (root included): while a ScopedFileSizeLimit lives, this process and
// the programs it starts may write files only up to a given size (RLIMIT_FSIZE). The signal the system
// sends at the limit is ignored, so that the write itself fails, as it does on a full disk. POSIX only.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

class ScopedFileSizeLimit {
  public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = std::min(bytes, m_saved.rlim_max);
        m_savedAction = signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_savedAction);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

  private:
    rlimit m_saved{};
    sighandler_t m_savedAction = SIG_DFL;
};
