/*
 * Thin POSIX wrappers that give the host its environment variables, its arguments without the
 * program name, its executable path, process id, whether stderr is a terminal, and how much memory
 * is free.
 */
#include "aehost/HostPlatform.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace aehost {

void SetHostEnvironment(const std::string& name, const std::string& value, bool replace) {
    setenv(name.c_str(), value.c_str(), replace ? 1 : 0);
}

void UnsetHostEnvironment(const std::string& name) {
    unsetenv(name.c_str());
}

std::vector<std::string> HostArguments(int argc, char** argv) {
    // Skips argv[0]. When argc is 0 both ends are argv, so the list is empty.
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

std::string HostExecutablePath() {
    // /proc/self/exe is a Linux link to the running executable; read_symlink throws
    // std::filesystem_error where it cannot be read.
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

long HostProcessId() {
    return long(getpid());
}

bool HostStandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

// MemAvailable where the kernel reports it, else all physical pages.
std::uint64_t HostAvailableMemory() {
    std::ifstream info("/proc/meminfo");
    std::string key;
    std::uint64_t kilobytes = 0;
    std::string unit;
    while (info >> key >> kilobytes >> unit)
        if (key == "MemAvailable:") return kilobytes * 1024;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 when it cannot tell, and then the result is 0 rather than a wrapped
    // product.
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
}

}  // namespace aehost
