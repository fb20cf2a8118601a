#pragma once
// The end of a session that a process opened for itself (a headless host's run takes a session tag of its
// own): the owner holds an anchor for as long as it lives, and the session's applications watch it, so
// that they end with the session however its owner ends (a crash, a kill or a normal exit). The system
// releases the anchor with its process: no one has to poll for the owner.

#include <filesystem>
#include <memory>

namespace macos {

/// Held by the owner of the current session (macos/Session.h): its end is the session's end.
class SessionAnchor {
  public:
    /// Anchors the current session to this process. Throws std::system_error.
    static std::unique_ptr<SessionAnchor> Hold();
    /// Ends the session: every watch of it becomes readable.
    ~SessionAnchor();
    SessionAnchor(const SessionAnchor&) = delete;
    SessionAnchor& operator=(const SessionAnchor&) = delete;

  private:
    SessionAnchor(int listener, std::filesystem::path path) : m_listener(listener), m_path(std::move(path)) {}
    int m_listener;
    std::filesystem::path m_path;
};

/// A watch on the current session's owner.
class SessionEndWatch {
  public:
    /// Watches the current session's anchor, if it has one. Never throws: a watch that cannot be had
    /// leaves the session unwatched.
    SessionEndWatch();
    ~SessionEndWatch();
    SessionEndWatch(const SessionEndWatch&) = delete;
    SessionEndWatch& operator=(const SessionEndWatch&) = delete;

    /// Becomes readable (hung up) when the session's owner ends; -1 when the session has no owner (the
    /// user's own login session) or had ended already.
    int FileDescriptor() const { return m_socket; }
    /// True when the session's owner had ended before the watch began.
    bool Ended() const { return m_ended; }

  private:
    int m_socket = -1;
    bool m_ended = false;
};

}  // namespace macos
