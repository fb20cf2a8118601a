// On Windows the host's session is a driven desktop (platform/WinDrivenDesktop.h): the plug-ins in this
// process read its clock, cursor, keys and buttons instead of the system's, so a scenario plays on its
// own timeline, never on the one wine desktop that parallel runs share. Its pen is the stand-in WinTab
// driver when that is the process's driver (StandInTablet.h).
#include "aehost/DesktopSession.h"

#include <windows.h>

#include <atomic>
#include <iterator>
#include <memory>
#include <string>

#include "StandInTablet.h"
#include "platform/WinDrivenDesktop.h"

namespace aehost {

namespace {

// The desktop and pen of the outermost session; an inner session uses them. Whether that session named
// the desktop.
struct DrivenSession {
    explicit DrivenSession(const std::string& tag) : desktop(tag) {}
    windesk::DrivenDesktop desktop;
    StandInTablet tablet;
};
std::unique_ptr<DrivenSession> drivenSession;
bool tagSetBySession = false;

std::string TagOfEnvironment() {
    wchar_t buffer[64];
    const DWORD length =
        GetEnvironmentVariableW(windesk::kDrivenDesktopVariable, buffer, DWORD(std::size(buffer)));
    if (length == 0 || length >= std::size(buffer)) return {};
    return std::string(buffer, buffer + length);  // the tag is plain ASCII, or the desktop refuses it
}

}  // namespace

DesktopSession::DesktopSession() {
    m_tag = TagOfEnvironment();
    if (!m_tag.empty() && windesk::DrivenDesktop::Current() != nullptr) return;
    if (m_tag.empty()) {
        static std::atomic<int> counter{0};
        m_tag = "dh" + std::to_string(GetCurrentProcessId()) + "n" + std::to_string(counter++) + "x";
        SetEnvironmentVariableW(windesk::kDrivenDesktopVariable,
                                std::wstring(m_tag.begin(), m_tag.end()).c_str());
        tagSetBySession = true;
    }
    drivenSession = std::make_unique<DrivenSession>(m_tag);
    m_owned = true;
}

DesktopSession::~DesktopSession() {
    if (!m_owned) return;
    drivenSession.reset();
    if (tagSetBySession) SetEnvironmentVariableW(windesk::kDrivenDesktopVariable, nullptr);
    tagSetBySession = false;
}

}  // namespace aehost
