#include "macos/Pointer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "UnixSocket.h"

namespace macos {
namespace {

constexpr const char* kPointerFolder = "pointer";
constexpr const char* kPointerStateFile = "state";

// The session's pointer, shared by every process that maps the session's state file.
struct SharedPointerState {
    std::atomic<uint64_t> location;
    std::atomic<uint32_t> buttons;
    std::atomic<uint64_t> modifiers;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the state is shared between processes");

uint64_t PackLocation(PointerLocation location) {
    return uint64_t{std::bit_cast<uint32_t>(location.x)} |
           (uint64_t{std::bit_cast<uint32_t>(location.y)} << 32);
}

PointerLocation UnpackLocation(uint64_t packed) {
    return {std::bit_cast<float>(static_cast<uint32_t>(packed)),
            std::bit_cast<float>(static_cast<uint32_t>(packed >> 32))};
}

// One mapping of a session's state file; a fresh file is all zero.
class PointerStateMapping {
  public:
    explicit PointerStateMapping(const std::filesystem::path& path) : m_path(path) {
        posix::UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.Get() < 0) throw posix::LastError("pointer state");
        if (ftruncate(fd.Get(), sizeof(SharedPointerState)) != 0)
            throw posix::LastError("pointer state size");
        void* memory =
            mmap(nullptr, sizeof(SharedPointerState), PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
        if (memory == MAP_FAILED) throw posix::LastError("pointer state map");
        m_state = static_cast<SharedPointerState*>(memory);
    }
    ~PointerStateMapping() { munmap(m_state, sizeof(SharedPointerState)); }
    PointerStateMapping(const PointerStateMapping&) = delete;
    PointerStateMapping& operator=(const PointerStateMapping&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    SharedPointerState& State() { return *m_state; }

  private:
    std::filesystem::path m_path;
    SharedPointerState* m_state = nullptr;
};

// The state of the current session, mapped again when the session changes (tests switch sessions).
// Every access runs under the lock, so no caller keeps a pointer into a mapping that is replaced.
template <typename Access>
auto WithSessionState(Access access) {
    static std::mutex lock;
    static std::unique_ptr<PointerStateMapping> mapping;
    const std::filesystem::path path = posix::SessionFolder(kPointerFolder) / kPointerStateFile;
    std::lock_guard guard(lock);
    if (!mapping || mapping->Path() != path) mapping = std::make_unique<PointerStateMapping>(path);
    return access(mapping->State());
}

class SessionPointer : public PointerSource {
  public:
    PointerLocation Location() const override {
        return UnpackLocation(WithSessionState([](SharedPointerState& s) { return s.location.load(); }));
    }
    uint32_t PressedMouseButtons() const override {
        return WithSessionState([](SharedPointerState& s) { return s.buttons.load(); });
    }
    uint64_t ModifierFlags() const override {
        return WithSessionState([](SharedPointerState& s) { return s.modifiers.load(); });
    }
};

}  // namespace

const PointerSource& SystemPointer() {
    static const SessionPointer pointer;
    return pointer;
}

void SetSystemPointerLocation(PointerLocation location) {
    WithSessionState([&](SharedPointerState& s) { s.location.store(PackLocation(location)); });
}

void SetSystemPressedMouseButtons(uint32_t mask) {
    WithSessionState([&](SharedPointerState& s) { s.buttons.store(mask); });
}

void SetSystemModifierFlags(uint64_t flags) {
    WithSessionState([&](SharedPointerState& s) { s.modifiers.store(flags); });
}

PointerLocation PointerStandIn::Location() const {
    return UnpackLocation(m_location.load());
}

void PointerStandIn::SetLocation(PointerLocation location) {
    m_location.store(PackLocation(location));
}

}  // namespace macos
