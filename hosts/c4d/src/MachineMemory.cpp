#include "c4dhost/MachineMemory.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>

#include <fstream>
#include <string>
#include <thread>
#endif

namespace c4dhost {

#ifdef _WIN32
// A thread's stack is reserved address space, of which a 64-bit process has plenty; only the pages it
// uses are committed.
Int64 AvailableMemory(Int32) {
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

// What is left under a resource limit, given what the process holds of it and what it is about to take;
// -1 without a limit.
Int64 LeftUnderLimit(int resource, Int64 held, Int64 taking) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    return std::max<Int64>(Int64(limit.rlim_cur) - std::max<Int64>(held, 0) - taking, 0);
}

// The stack a new thread gets: the stack limit, or glibc's 2 MiB when there is none.
Int64 ThreadStackBytes() {
    constexpr Int64 kUnlimitedStackDefault = Int64(2) << 20;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kUnlimitedStackDefault;
    return Int64(limit.rlim_cur);
}

// The address space of the allocator arenas that `threads` new threads set up: glibc gives a thread that
// allocates an arena of its own, 64 MiB reserved on 64-bit machines, up to 8 arenas per core.
Int64 ArenaBytes(Int32 threads) {
    constexpr Int64 kArenaBytes = Int64(64) << 20;
    constexpr Int64 kArenasPerCore = 8;
    const Int64 cores = std::max<Int64>(std::thread::hardware_concurrency(), 1);
    return std::min<Int64>(threads, kArenasPerCore * cores) * kArenaBytes;
}

}  // namespace

Int64 AvailableMemory(Int32 threads) {
    threads = std::max(threads, 0);
    const Int64 stacks = threads * ThreadStackBytes();
    Int64 available = ProcValue("/proc/meminfo", "MemAvailable");
    // Stacks are writable memory of their own, so they count under both limits; an arena's reserve is
    // address space only until it is used.
    for (const Int64 left :
         {LeftUnderLimit(RLIMIT_AS, ProcValue("/proc/self/status", "VmSize"), stacks + ArenaBytes(threads)),
          LeftUnderLimit(RLIMIT_DATA, ProcValue("/proc/self/status", "VmData"), stacks)})
        if (left >= 0) available = available < 0 ? left : std::min(available, left);
    return available;
}
#endif

}  // namespace c4dhost
