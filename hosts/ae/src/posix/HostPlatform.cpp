#include "aehost/HostPlatform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace aehost {

void SetHostEnvironment(const std::string& name, const std::string& value, bool replace) {
    setenv(name.c_str(), value.c_str(), replace ? 1 : 0);
}

void UnsetHostEnvironment(const std::string& name) {
    unsetenv(name.c_str());
}

std::vector<std::string> HostArguments(int argc, char** argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

std::string HostExecutablePath() {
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
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
}

// The lock is the folder's own (flock on the open folder), so no lock file is left in it when the process
// is killed; it closes on exec, so a program the run starts does not keep it.
HeldFolder::~HeldFolder() {
    close(int(m_handle));
}

std::unique_ptr<HeldFolder> HoldFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open the folder " + folder + ": " +
                                 std::generic_category().message(errno));
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return std::make_unique<HeldFolder>(fd);
    const int cause = errno;
    close(fd);
    if (cause == EWOULDBLOCK) return nullptr;
    throw std::runtime_error("cannot hold the folder " + folder + ": " +
                             std::generic_category().message(cause));
}

}  // namespace aehost
