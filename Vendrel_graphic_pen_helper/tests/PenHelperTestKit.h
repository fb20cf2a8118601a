#pragma once
// Test support: a private session per test, server bundles and server processes, all cleaned up.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pentest {

/// A session of its own for one test: scopes names, sockets and shared memory so that parallel test
/// runs never meet. Its end stops every server of its bundles and removes what the session left.
class PenTestSession {
  public:
    PenTestSession();
    ~PenTestSession();
    PenTestSession(const PenTestSession&) = delete;
    PenTestSession& operator=(const PenTestSession&) = delete;

    const std::string& Tag() const { return m_tag; }
    /// A temporary folder of the session.
    const std::filesystem::path& Folder() const { return m_folder; }
    /// Bundle identifier unique to this session.
    std::string BundleIdentifier() const { return "com.vendrel.pen-helper-test." + m_tag; }

    /// Makes Folder()/<name>.app holding a copy of `executable`; returns the bundle's path.
    std::filesystem::path MakeBundle(const std::string& name, const std::filesystem::path& executable) const;
    /// The tablet server's bundle, in Folder()/plugins/ as the effect expects it.
    std::filesystem::path MakeServerBundle() const;
    /// The tablet server's bundle as MakeServerBundle makes it, but starting the server only after
    /// `delay` (MakeLateStartingBundle), from a second bundle of the session's identifier.
    std::filesystem::path MakeLateServerBundle(std::chrono::milliseconds delay) const;
    /// The tablet server's bundle as MakeLateServerBundle makes it, but starting the server only once
    /// ReleaseHeldServer() is called: a launch a loaded machine holds up for as long as the test needs.
    std::filesystem::path MakeHeldServerBundle() const;
    void ReleaseHeldServer() const;

  private:
    std::filesystem::path MakeStartingServerBundle(const std::string& wait) const;
    std::filesystem::path HeldServerRelease() const;

    std::string m_tag;
    std::filesystem::path m_folder;
    std::optional<std::string> m_previousTag;
};

/// Makes `bundle` (a folder NAME.app) a bundle of `identifier` whose program waits `delay` and then
/// replaces itself with `program`: an application that a loaded machine starts late. The process keeps
/// the id the launcher was given.
void MakeLateStartingBundle(const std::filesystem::path& bundle, const std::string& identifier,
                            const std::filesystem::path& program, std::chrono::milliseconds delay);

/// The server program as built.
std::filesystem::path ServerExecutable();

/// Starts the server program as a child of the test with `arguments`, its standard output into the file
/// `output` when one is given; returns its pid.
pid_t StartServerChild(const std::vector<std::string>& arguments = {},
                       const std::filesystem::path& output = {});

/// Waits up to `timeout` for the child to end; its wait status, or nullopt when it still runs.
std::optional<int> WaitForChild(pid_t pid, std::chrono::duration<double> timeout);

/// Polls `condition` every millisecond until it holds or `timeout` passes; returns its last value.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::duration<double> timeout);

/// Ends the processes of `bundleIdentifier` (SIGTERM, then SIGKILL) and waits until they are gone.
void StopApplications(const std::string& bundleIdentifier);

}  // namespace pentest
