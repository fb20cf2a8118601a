#include "ThreadSchedule.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The same counter getrusage gives the thread itself, read from outside.
std::optional<ThreadSchedule> ReadThreadSchedule(pid_t tid, pid_t process) {
    const std::string processFolder = process != 0 ? std::to_string(process) : "self";
    std::ifstream status("/proc/" + processFolder + "/task/" + std::to_string(tid) + "/status");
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
