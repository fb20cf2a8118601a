// A desktop of one's own: the session tag that scopes the system pointer, the global event monitors and
// the tablet server's names (macos/Session.h), so that strokes played by one run never reach another.
#pragma once

#include <memory>
#include <string>

namespace aehost {

class DesktopSession {
  public:
    /// Takes a fresh session tag for this process unless one is set already (then the caller's session
    /// is used and left alone). A session it takes ends with this object or with the process, however the
    /// process ends: the applications started in it (the tablet server) watch for that and end too. Its
    /// runtime files go with it, also when a signal ends the process (hostending/Termination.h); those of
    /// killed sessions go when the next one starts.
    DesktopSession();
    /// Restores the tag as it was and removes the runtime files of a tag it took.
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const std::string& Tag() const { return m_tag; }
    bool Owned() const { return m_owned; }

  private:
    std::string m_tag;
    bool m_owned = false;
    std::shared_ptr<void> m_anchor;   ///< holds a session it took open for its applications (POSIX)
    std::shared_ptr<void> m_cleanup;  ///< removes its runtime files when a signal ends the process
};

}  // namespace aehost
