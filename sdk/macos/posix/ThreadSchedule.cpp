#include "ThreadSchedule.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace macos::posix {

pid_t CurrentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

uint64_t CurrentThreadSleeps() {
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
    return uint64_t(usage.ru_nvcsw);
}

namespace {

// The kernel marks a thread that has begun to end before anyone joined to it can return, and shows it a
// while longer; from then on it has ended, as its joiner sees it.
constexpr unsigned long kKernelThreadExiting = 0x4;

bool ThreadEnding(const std::string& taskFolder) {
    std::ifstream file(taskFolder + "/stat");
    std::string text;
    if (!std::getline(file, text)) return true;
    const std::size_t nameEnd = text.rfind(')');  // the name between parentheses may hold anything
    if (nameEnd == std::string::npos) return true;
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string state, parent, group, session, terminal, terminalGroup;
    unsigned long flags = 0;
    if (!(fields >> state >> parent >> group >> session >> terminal >> terminalGroup >> flags)) return true;
    return (flags & kKernelThreadExiting) != 0;
}

}  // namespace

// The same counter getrusage gives the thread itself, read from outside.
std::optional<ThreadSchedule> ReadThreadSchedule(pid_t tid, pid_t process) {
    const std::string processFolder = process != 0 ? std::to_string(process) : "self";
    const std::string taskFolder = "/proc/" + processFolder + "/task/" + std::to_string(tid);
    if (ThreadEnding(taskFolder)) return std::nullopt;
    std::ifstream status(taskFolder + "/status");
    if (!status) return std::nullopt;
    ThreadSchedule schedule;
    int fieldsSeen = 0;
    for (std::string line; std::getline(status, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        const std::string value = line.substr(colon + 1);
        if (key == "State") {
            const std::size_t letter = value.find_first_not_of(" \t");
            schedule.runnable = letter != std::string::npos && value[letter] == 'R';
            ++fieldsSeen;
        } else if (key == "voluntary_ctxt_switches") {
            schedule.sleeps = std::stoull(value);
            ++fieldsSeen;
        }
    }
    if (fieldsSeen != 2) return std::nullopt;
    return schedule;
}

namespace {

// The kernel's scheduling figures of a thread: nanoseconds on a processor, nanoseconds ready and waiting
// for one, and time slices. Read with plain calls: a clock read of every poller pass takes it.
std::optional<uint64_t> BusyNsOfSchedstat(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[96];
    const ssize_t size = read(fd, text, sizeof text - 1);
    close(fd);
    if (size <= 0) return std::nullopt;
    text[size] = '\0';
    unsigned long long run = 0, waited = 0;
    if (std::sscanf(text, "%llu %llu", &run, &waited) != 2) return std::nullopt;
    return uint64_t(run + waited);
}

}  // namespace

uint64_t CurrentThreadBusyNs() {
    return BusyNsOfSchedstat("/proc/thread-self/schedstat").value_or(0);
}

std::optional<uint64_t> SessionThreadBusyNs(uint64_t sessionThread) {
    if (sessionThread == 0) return std::nullopt;
    return BusyNsOfSchedstat("/proc/" + std::to_string(ProcessOf(sessionThread)) + "/task/" +
                             std::to_string(uint32_t(sessionThread)) + "/schedstat");
}

std::optional<ThreadSchedule> ReadSessionThreadSchedule(uint64_t sessionThread) {
    if (sessionThread == 0) return std::nullopt;
    return ReadThreadSchedule(pid_t(uint32_t(sessionThread)), ProcessOf(sessionThread));
}

uint64_t CurrentSessionThread() {
    return uint64_t(uint32_t(getpid())) << 32 | uint32_t(CurrentThreadId());
}

std::optional<ThreadSlot> TakeThreadSlot(std::span<std::atomic<uint64_t>> slots) {
    const uint64_t self = CurrentSessionThread();
    const auto held =
        std::find_if(slots.begin(), slots.end(), [&](const auto& slot) { return slot.load() == self; });
    if (held != slots.end()) return ThreadSlot{std::size_t(held - slots.begin()), false};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        uint64_t thread = slots[i].load();
        if ((thread == 0 || !ReadSessionThreadSchedule(thread)) &&
            slots[i].compare_exchange_strong(thread, self))
            return ThreadSlot{i, true};
    }
    return std::nullopt;
}

namespace {

// A system call that returns by itself after a while: a sleep, or a wait on a futex with a timeout.
bool TimedCall(long call, const unsigned long long (&args)[4]) {
#ifdef SYS_nanosleep
    if (call == SYS_nanosleep) return true;
#endif
    if (call == SYS_clock_nanosleep) return true;
    const unsigned long long op = args[1] & FUTEX_CMD_MASK;
    return call == SYS_futex && (op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET) && args[3] != 0;
}

}  // namespace

// The kernel shows a thread's system call as its number and arguments, "running" when it runs, and -1
// when it is stopped outside any call.
bool InTimedSleep(uint64_t sessionThread) {
    std::ifstream file("/proc/" + std::to_string(ProcessOf(sessionThread)) + "/task/" +
                       std::to_string(uint32_t(sessionThread)) + "/syscall");
    long call = -1;
    unsigned long long args[4] = {};
    if (!(file >> call)) return false;
    file >> std::hex;
    for (unsigned long long& arg : args) file >> arg;
    return file && TimedCall(call, args);
}

bool OtherThreadRunnable() {
    const pid_t self = CurrentThreadId();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
        if (tid == self) continue;
        const std::optional<ThreadSchedule> schedule = ReadThreadSchedule(tid);
        if (schedule && schedule->runnable) return true;
    }
    return false;
}

}  // namespace macos::posix
