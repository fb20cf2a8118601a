#include "aehost/DesktopSession.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "macos/Session.h"
#include "macos/SessionEnd.h"

namespace aehost {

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
}

// Names of the session's sockets and files hold its tag.
DesktopSession::~DesktopSession() {
    if (!m_owned) return;
    m_anchor.reset();
    unsetenv(macos::kSessionTagVariable);
    std::error_code error;
    const std::filesystem::path folder = [&] {
        try {
            return macos::UserRuntimeFolder();
        } catch (const std::system_error&) {
            return std::filesystem::path();
        }
    }();
    if (folder.empty()) return;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().find(m_tag) != std::string::npos)
            std::filesystem::remove_all(entry.path(), error);
    }
}

}  // namespace aehost
