#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "TerminationState.h"

namespace hostending {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT};

// The handler only passes the signal on through a pipe: nothing else it could do is safe in a handler.
int g_signalPipe[2] = {-1, -1};

void PassOn(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &number, 1);
    errno = saved;
}

// Waits for the first ending signal, then ends the process as that signal ends it, once the writes in
// progress are whole and the cleanups have run. The quiet lock is kept: no write starts after it.
void WatchForEnd() {
    unsigned char number = 0;
    ssize_t got;
    while ((got = read(g_signalPipe[0], &number, 1)) < 0 && errno == EINTR) {
    }
    if (got != 1) return;
    State().ending = true;
    State().quiet.lock();
    State().RunCleanups();
    signal(number, SIG_DFL);
    raise(number);
    _exit(128 + number);
}

}  // namespace

void EndCleanlyOnTermination() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        if (pipe2(g_signalPipe, O_CLOEXEC) != 0) return;
        std::thread(WatchForEnd).detach();
        struct sigaction action {};
        action.sa_handler = PassOn;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        // A signal the program was started to ignore (SIGINT of a background job) stays ignored.
        for (const int signal : kEndingSignals) {
            struct sigaction before {};
            if (sigaction(signal, &action, &before) == 0 && before.sa_handler == SIG_IGN)
                sigaction(signal, &before, nullptr);
        }
    });
}

}  // namespace hostending
