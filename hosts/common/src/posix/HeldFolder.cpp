#include "hostfolders/HeldFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace hostfolders {

// The lock is the folder's own (flock on the open folder), so no lock file is left in it when the process
// is killed; it closes on exec, so a program the run starts does not keep it.
HeldFolder::~HeldFolder() {
    Release();
}

void HeldFolder::Release() {
    if (m_handle >= 0) close(int(m_handle));
    m_handle = -1;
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

// Removed while still held: a run that opens it after that finds no folder, never an empty one it would
// hold and then lose.
void RemoveHeldFolder(std::unique_ptr<HeldFolder> hold, const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove(folder, ignored);
    if (hold) hold->Release();
}

}  // namespace hostfolders
