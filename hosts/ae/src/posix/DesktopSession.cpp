#include "aehost/DesktopSession.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <system_error>

#include "hostending/Termination.h"
#include "macos/Session.h"
#include "macos/SessionEnd.h"

namespace aehost {

namespace {

namespace fs = std::filesystem;

// The tags this host takes for its sessions, which a sweep may end: "dh<process>n<count>x".
const std::regex& OwnTagPattern() {
    static const std::regex pattern("dh[0-9]+n[0-9]+x");
    return pattern;
}

// The user's runtime folder, or empty where there is none.
fs::path RuntimeFolder() {
    try {
        return macos::UserRuntimeFolder();
    } catch (const std::system_error&) {
        return {};
    }
}

constexpr char kAnchorPrefix[] = "session-anchor";

// Names of a session's sockets and files hold its tag. `keepAnchor` leaves the anchor's socket file.
void RemoveSessionFiles(const fs::path& folder, const std::string& tag, bool keepAnchor = false) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.find(tag) == std::string::npos) continue;
        if (keepAnchor && name.rfind(kAnchorPrefix, 0) == 0) continue;
        fs::remove_all(entry.path(), error);
    }
}

// A session has ended when its anchor refuses connections (its owner was killed) or is gone; a live
// owner's anchor takes the connection into its queue, and closing it there tells the owner nothing.
bool SessionEnded(const fs::path& folder, const std::string& tag) {
    const std::string anchor = (folder / (kAnchorPrefix + tag + ".sock")).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (anchor.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, anchor.c_str(), anchor.size() + 1);
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return false;
    const bool refused = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                         (errno == ECONNREFUSED || errno == ENOENT);
    close(probe);
    return refused;
}

// Whether a process of the session still runs: its tag is in the process's environment. Such a process
// (a tablet server still starting) learns that the session's owner has gone from the refusing anchor.
bool SessionHasProcesses(const std::string& tag) {
    const std::string entry = std::string(macos::kSessionTagVariable) + "=" + tag;
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(process.path() / "environ", std::ios::binary);
        for (std::string variable; std::getline(file, variable, '\0');)
            if (variable == entry) return true;
    }
    return false;
}

// What sessions of this host that were killed left in the runtime folder; never a live session's, and
// never the anchor of an ended session some process of which still runs.
void SweepEndedSessions(const fs::path& folder, const std::string& ownTag) {
    std::set<std::string> tags;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        for (std::sregex_iterator tag(name.begin(), name.end(), OwnTagPattern()), end; tag != end; ++tag)
            tags.insert(tag->str());
    }
    for (const std::string& tag : tags)
        if (tag != ownTag && SessionEnded(folder, tag))
            RemoveSessionFiles(folder, tag, SessionHasProcesses(tag));
}

}  // namespace

DesktopSession::DesktopSession() {
    if (const char* tag = std::getenv(macos::kSessionTagVariable); tag != nullptr && *tag != '\0') {
        m_tag = tag;
        return;
    }
    static std::atomic<int> counter{0};
    // The closing 'x' keeps one tag from being the start of another.
    m_tag = "dh" + std::to_string(getpid()) + "n" + std::to_string(counter++) + "x";
    setenv(macos::kSessionTagVariable, m_tag.c_str(), 1);
    try {
        m_anchor = macos::SessionAnchor::Hold();
    } catch (...) {
        unsetenv(macos::kSessionTagVariable);
        throw;
    }
    m_owned = true;
    const fs::path folder = RuntimeFolder();
    if (folder.empty()) return;
    SweepEndedSessions(folder, m_tag);
    // Ended by a signal, the session takes its files with it as it does at its normal end, but for its
    // anchor: a process of the session that starts its watch only now (a tablet server still starting)
    // must find the anchor refusing, which tells it the owner has gone; with no anchor file at all it would
    // take the session for one without an owner and never end. The next session sweeps the anchor.
    m_cleanup = std::make_shared<hostending::TerminationCleanup>(
        [folder, tag = m_tag] { RemoveSessionFiles(folder, tag, true); });
}

DesktopSession::~DesktopSession() {
    if (!m_owned) return;
    m_cleanup.reset();
    m_anchor.reset();
    unsetenv(macos::kSessionTagVariable);
    if (const fs::path folder = RuntimeFolder(); !folder.empty()) RemoveSessionFiles(folder, m_tag);
}

}  // namespace aehost
