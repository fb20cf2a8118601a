/*
 * Maps the session's shared state file into memory, keeping one mapping per process at a time.
 * MappedSessionState holds that mapping in a function-local static and replaces it when asked for
 * a different path; callers hold SessionStateLock while it does so. Each mapping opens or creates
 * the file with mode 0600, sizes it to SharedSessionState, and maps it shared. Stores through the
 * mapping are therefore seen by every process that maps the same file.
 */
#include "SessionState.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>

#include "UnixSocket.h"

namespace macos::posix {
namespace {

constexpr const char* kStateFolder = "pointer";
constexpr const char* kStateFile = "state";

// One mapping of a session's state file; a fresh file is all zero.
class SessionStateMapping {
  public:
    explicit SessionStateMapping(const std::filesystem::path& path) : m_path(path) {
        // O_NOFOLLOW makes the open fail when the last component of the path is a symlink.
        UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.Get() < 0) throw LastError("session state");
        // An existing file of the right size keeps its contents. A new file is extended with zero
        // bytes, which gives the all-zero starting state.
        if (ftruncate(fd.Get(), sizeof(SharedSessionState)) != 0) throw LastError("session state size");
        void* memory =
            mmap(nullptr, sizeof(SharedSessionState), PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
        if (memory == MAP_FAILED) throw LastError("session state map");
        // The descriptor is closed when fd goes out of scope; the mapping stays valid without it.
        m_state = static_cast<SharedSessionState*>(memory);
    }
    ~SessionStateMapping() { munmap(m_state, sizeof(SharedSessionState)); }
    SessionStateMapping(const SessionStateMapping&) = delete;
    SessionStateMapping& operator=(const SessionStateMapping&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    SharedSessionState& State() { return *m_state; }

  private:
    std::filesystem::path m_path;
    SharedSessionState* m_state = nullptr;
};

std::unique_ptr<SessionStateMapping>& Mapping() {
    static std::unique_ptr<SessionStateMapping> mapping;
    return mapping;
}

}  // namespace

std::filesystem::path SessionStatePath() {
    return SessionFolder(kStateFolder) / kStateFile;
}

std::mutex& SessionStateLock() {
    static std::mutex lock;
    return lock;
}

SharedSessionState& MappedSessionState(const std::filesystem::path& path) {
    std::unique_ptr<SessionStateMapping>& mapping = Mapping();
    // Replacing the mapping unmaps the old one, so references returned by earlier calls for
    // another path must no longer be used.
    if (!mapping || mapping->Path() != path) mapping = std::make_unique<SessionStateMapping>(path);
    return mapping->State();
}

}  // namespace macos::posix
