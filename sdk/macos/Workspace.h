#pragma once
// Application bundles, the running-application query and launching applications.
//
// A bundle is a folder NAME.app holding Contents/Info.plist (a property list with the string keys
// CFBundleIdentifier and CFBundleExecutable) and the program Contents/MacOS/<CFBundleExecutable>.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace macos {

struct Bundle {
    std::filesystem::path path;
    std::string identifier;
    std::filesystem::path executablePath;
};

/// The bundle at `path`, or nullopt when there is none or its property list is unreadable, lacks a
/// key, or names an executable that is not a plain file name inside Contents/MacOS.
std::optional<Bundle> BundleWithPath(const std::filesystem::path& path);

/// Process ids of this user's running applications of this session (macos/Session.h: started with the
/// same session tag) whose bundle has `identifier`.
std::vector<pid_t> RunningApplicationsWithBundleIdentifier(std::string_view identifier);

/// Starts the bundle's executable as a new, independent process (not a child of the caller, in a process
/// group of its own) with no arguments, the caller's environment, no standard streams and none of the
/// caller's other files; returns its process id, which stays the application's while it starts up (a
/// starter that replaces itself with the program keeps it), once the process runs the program with its
/// arguments in place. Throws std::system_error.
pid_t LaunchApplication(const Bundle& bundle);

/// Whether the process `pid` has ended: gone, or ended and not yet reaped. A launcher asks it of the
/// application it started, which is not its child.
bool ApplicationTerminated(pid_t pid);

/// Asks the application to quit, as a termination request does (NSRunningApplication terminate). Returns
/// false when it cannot be asked (it has ended).
bool TerminateApplication(pid_t pid);

/// Opens a web address in the user's browser, as the workspace does: no shell, the address passed as one
/// argument. This machine has no browser: each address opened is appended as one line to
/// <UserRuntimeFolder()>/<SessionScopedName("opened-urls")>, where tests and a person can see it.
/// Addresses other than http and https, or holding control characters, are refused (false).
bool OpenURL(std::string_view address);

}  // namespace macos
