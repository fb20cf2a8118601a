#include "c4dhost/MachineMemory.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>

#include <fstream>
#include <string>
#endif

namespace c4dhost {

#ifdef _WIN32
Int64 AvailableMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return -1;
    return Int64(std::min(status.ullAvailPageFile, status.ullAvailVirtual));
}
#else
namespace {

constexpr Int64 kKiB = 1024;

// A "Name:   1234 kB" line of a /proc file, in bytes; -1 when absent.
Int64 ProcValue(const char* file, const std::string& name) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, name.size() + 1, name + ":") == 0) {
            try {
                return std::stoll(line.substr(name.size() + 1)) * kKiB;
            } catch (const std::exception&) {
                return -1;
            }
        }
    return -1;
}

// What is left under a resource limit, given what the process holds of it; -1 without a limit.
Int64 LeftUnderLimit(int resource, Int64 held) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    return std::max<Int64>(Int64(limit.rlim_cur) - std::max<Int64>(held, 0), 0);
}

}  // namespace

Int64 AvailableMemory() {
    Int64 available = ProcValue("/proc/meminfo", "MemAvailable");
    for (const Int64 left : {LeftUnderLimit(RLIMIT_AS, ProcValue("/proc/self/status", "VmSize")),
                             LeftUnderLimit(RLIMIT_DATA, ProcValue("/proc/self/status", "VmData"))})
        if (left >= 0) available = available < 0 ? left : std::min(available, left);
    return available;
}
#endif

}  // namespace c4dhost
