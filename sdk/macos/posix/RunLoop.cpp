/*
 * Runs a single-thread poll loop over file descriptors, each with a handler, plus periodic timers
 * built on timerfds and a signalfd for SIGTERM and SIGINT. The constructor blocks those signals so
 * they queue on the signalfd instead of interrupting the process. Run polls the signal descriptor
 * together with every source. It returns once a signal is pending, and otherwise calls the handler
 * of each ready source in turn. AddSource replaces any handler already registered for the same
 * descriptor. The destructor closes the timers it created and the signalfd, but not other sources.
 */
#include "macos/RunLoop.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "UnixSocket.h"

namespace macos {

RunLoop::RunLoop() {
    // Termination requests arrive as readable data so that they end the loop on its own thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // The mask applies to the calling thread and to threads it starts afterwards.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    m_signals = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_signals < 0) throw posix::LastError("run loop signals");
}

RunLoop::~RunLoop() {
    for (int timer : m_timers) close(timer);
    close(m_signals);
}

void RunLoop::AddTimer(std::chrono::milliseconds interval, std::function<void()> onFire) {
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (timer < 0) throw posix::LastError("run loop timer");
    m_timers.push_back(timer);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(interval);
    const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(interval - seconds);
    // For example, 1500 ms gives seconds = 1 and rest = 500,000,000 ns, so the period is {1,
    // 500000000}.
    const timespec period{static_cast<time_t>(seconds.count()), static_cast<long>(rest.count())};
    // The period serves as both the first expiry and the interval. An interval of zero gives an
    // all-zero value, which leaves the timer disarmed.
    const itimerspec schedule{period, period};
    if (timerfd_settime(timer, 0, &schedule, nullptr) < 0) throw posix::LastError("run loop timer");
    AddSource(timer, [timer, fire = std::move(onFire)] {
        uint64_t expirations = 0;
        // Several expirations missed while a handler ran fire once: the timer only says "time passed".
        if (read(timer, &expirations, sizeof expirations) == sizeof expirations) fire();
    });
}

void RunLoop::AddSource(int fd, std::function<void()> onReadable) {
    RemoveSource(fd);
    m_sources.push_back({fd, std::move(onReadable)});
}

void RunLoop::RemoveSource(int fd) {
    std::erase_if(m_sources, [fd](const Source& source) { return source.fd == fd; });
}

void RunLoop::Run() {
    m_stopped = false;
    while (!m_stopped) {
        // The list is rebuilt on every pass so that sources added or removed by handlers take
        // effect at the next poll. Entry 0 is always the signal descriptor.
        std::vector<pollfd> waits{{m_signals, POLLIN, 0}};
        for (const Source& source : m_sources) waits.push_back({source.fd, POLLIN, 0});
        if (poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw posix::LastError("run loop poll");
        }
        // A pending signal ends Run before any handler that became ready in the same pass is
        // called.
        if (waits[0].revents != 0) return;
        // The m_stopped check lets a handler that sets it end the pass without calling the
        // remaining handlers.
        for (size_t i = 1; i < waits.size() && !m_stopped; ++i) {
            if (waits[i].revents == 0) continue;
            // A handler may have removed this source or others: look it up again.
            auto found = std::find_if(m_sources.begin(), m_sources.end(),
                                      [fd = waits[i].fd](const Source& source) { return source.fd == fd; });
            if (found == m_sources.end()) continue;
            // The handler is copied before the call because it may remove its own source, which
            // would destroy the std::function it is running from.
            auto handler = found->onReadable;
            handler();
        }
    }
}

}  // namespace macos
