// Runs a piece of a test in a child process whose address space may grow by only a given number of bytes
// beyond what it holds when it starts (RLIMIT_AS), as on a machine with little memory left. The child
// starts as a copy of the test, so what the test made before is there without counting against the bound.
// POSIX only; sanitizers reserve far more address space than any such bound leaves.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace c4dhost {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAddressSpaceBoundsWork = false;
#else
inline constexpr bool kAddressSpaceBoundsWork = true;
#endif

/// Exit codes of a child that ran out of memory (an exception left `body`), and of one whose bound could
/// not be set.
inline constexpr int kChildThrew = 99;
inline constexpr int kChildUnbound = 98;

/// The address space this process holds, in bytes (VmSize); 0 when the system does not tell.
inline int64_t HeldAddressSpace() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
    return 0;
}

/// Runs `body` in a child process that may take `extraBytes` more address space; returns its result (an
/// exit code), kChildThrew when it threw, or -1 when the child could not start or was killed.
inline int RunWithAddressSpaceLeft(int64_t extraBytes, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        const rlim_t limit = rlim_t(HeldAddressSpace() + extraBytes);
        const rlimit bound{limit, limit};
        if (setrlimit(RLIMIT_AS, &bound) != 0) _exit(kChildUnbound);
        int code = kChildThrew;
        try {
            code = body();
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace c4dhost
