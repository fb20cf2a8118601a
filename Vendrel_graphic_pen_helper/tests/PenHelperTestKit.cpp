/*
 * Sets up the test fixtures. PenTestSession gives each test its own tag through an environment
 * variable, a temporary folder and a bundle identifier. Its destructor stops the session's
 * applications, removes the shared record and the tagged runtime files, and only then restores the
 * previous tag. A bundle is a folder holding a copied executable and a minimal Info.plist. The
 * late and held variants put a shell script in front that waits and then execs the real server.
 * The process helpers spawn the server, poll with WaitUntil, and stop applications in two signal
 * stages.
 */
#include "PenHelperTestKit.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/interprocess/shared_memory_object.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "TabletRecordMapping.h"
#include "macos/Session.h"
#include "macos/Workspace.h"

// posix_spawn needs the environment passed explicitly; this passes the test's own, including the
// session tag.
extern char** environ;

namespace pentest {
namespace {

// Applies per stage of StopApplications, so stopping can take about ten seconds in all.
constexpr auto kStopTimeout = std::chrono::seconds(5);

// Example: pid 4242, run 0x1a2b3c4d and counter 0 give "pt4242r1a2b3c4dn0x".
std::string NewTag() {
    // Atomic, so sessions made on several threads of one process still get distinct numbers.
    static std::atomic<int> counter{0};
    // Process ids come round (a few tens of thousands here), and a server that a killed test left behind
    // keeps its session's names: a random part keeps a later process of the same id out of that session.
    static const unsigned run = std::random_device{}();
    // Eight hex digits plus the terminating null.
    char runText[9];
    std::snprintf(runText, sizeof runText, "%08x", run);
    // The trailing x keeps one tag from being the prefix of another.
    return "pt" + std::to_string(getpid()) + "r" + runText + "n" + std::to_string(counter++) + "x";
}

void WriteInfo(const std::filesystem::path& bundle, const std::string& identifier,
               const std::string& executable) {
    // Overwrites any existing Info.plist, writing only the identifier and executable keys.
    std::ofstream info(bundle / "Contents/Info.plist");
    info << "<plist version=\"1.0\"><dict>\n<key>CFBundleIdentifier</key>\n<string>" << identifier
         << "</string>\n<key>CFBundleExecutable</key>\n<string>" << executable
         << "</string>\n</dict></plist>\n";
}

void RemoveSessionFiles(const std::string& tag) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(macos::UserRuntimeFolder(), error)) {
        // A substring match; thanks to the trailing x, tag "...n1x" does not match files of
        // "...n10x".
        if (entry.path().filename().string().find(tag) != std::string::npos) {
            // Errors go into the error_code and are ignored; a folder that cannot be listed leaves
            // nothing removed.
            std::filesystem::remove_all(entry.path(), error);
        }
    }
}

}  // namespace

PenTestSession::PenTestSession() : m_tag(NewTag()) {
    // Saved so the destructor can put back an outer session's tag rather than unset it.
    if (const char* previous = std::getenv(macos::kSessionTagVariable)) m_previousTag = previous;
    setenv(macos::kSessionTagVariable, m_tag.c_str(), 1);
    m_folder = std::filesystem::temp_directory_path() / ("daubrix-" + m_tag);
    std::filesystem::create_directories(m_folder);
}

PenTestSession::~PenTestSession() {
    // Servers are stopped before their record and files are removed; the tag is restored last,
    // after everything named for this session is gone.
    StopApplications(BundleIdentifier());
    boost::interprocess::shared_memory_object::remove(TabletSharedMemoryName().c_str());
    RemoveSessionFiles(m_tag);
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
    if (m_previousTag) {
        setenv(macos::kSessionTagVariable, m_previousTag->c_str(), 1);
    } else {
        unsetenv(macos::kSessionTagVariable);
    }
}

std::filesystem::path PenTestSession::MakeBundle(const std::string& name,
                                                 const std::filesystem::path& executable) const {
    // A name with a slash, such as "started/...", puts the bundle in a subfolder of plugins.
    const std::filesystem::path bundle = m_folder / "plugins" / (name + ".app");
    std::filesystem::create_directories(bundle / "Contents/MacOS");
    const std::string executableName = executable.filename().string();
    // overwrite_existing lets the same bundle be made again within one session.
    std::filesystem::copy_file(executable, bundle / "Contents/MacOS" / executableName,
                               std::filesystem::copy_options::overwrite_existing);
    // Every bundle of a session shares one identifier, so StopApplications reaches all of them.
    WriteInfo(bundle, BundleIdentifier(), executableName);
    return bundle;
}

std::filesystem::path PenTestSession::MakeServerBundle() const {
    return MakeBundle("Vendrel_graphic_pen_helper", ServerExecutable());
}

namespace {

// A bundle of `identifier` whose program is a script that runs `wait` and then replaces itself with
// `program`.
void MakeStarterBundle(const std::filesystem::path& bundle, const std::string& identifier,
                       const std::filesystem::path& program, const std::string& wait) {
    constexpr char kStarterName[] = "late_start";
    std::filesystem::create_directories(bundle / "Contents/MacOS");
    const std::filesystem::path starter = bundle / "Contents/MacOS" / kStarterName;
    {
        std::ofstream script(starter);
        // exec replaces the shell, so the process the launcher started becomes the server with the
        // same pid.
        script << "#!/bin/sh\n" << wait << "\nexec '" << program.string() << "'\n";
    }
    // owner_all makes the script executable, by its owner only.
    std::filesystem::permissions(starter, std::filesystem::perms::owner_all);
    WriteInfo(bundle, identifier, kStarterName);
}

std::string SleepCommand(std::chrono::milliseconds delay) {
    // Seconds with a fraction: 250 ms gives "sleep 0.250000".
    return "sleep " + std::to_string(delay.count() / 1000.0);
}

}  // namespace

std::filesystem::path PenTestSession::HeldServerRelease() const {
    return m_folder / "release-held-server";
}

std::filesystem::path PenTestSession::MakeStartingServerBundle(const std::string& wait) const {
    // The real server goes into plugins/started/; the starter takes the path the effect expects
    // and carries the same identifier.
    const std::filesystem::path started =
        MakeBundle("started/Vendrel_graphic_pen_helper", ServerExecutable());
    const std::filesystem::path bundle = m_folder / "plugins" / "Vendrel_graphic_pen_helper.app";
    MakeStarterBundle(bundle, BundleIdentifier(), started / "Contents/MacOS" / ServerExecutable().filename(),
                      wait);
    return bundle;
}

std::filesystem::path PenTestSession::MakeLateServerBundle(std::chrono::milliseconds delay) const {
    return MakeStartingServerBundle(SleepCommand(delay));
}

std::filesystem::path PenTestSession::MakeHeldServerBundle() const {
    // The script polls every 10 ms until ReleaseHeldServer creates the file.
    return MakeStartingServerBundle("while [ ! -e '" + HeldServerRelease().string() +
                                    "' ]; do sleep 0.01; done");
}

void PenTestSession::ReleaseHeldServer() const {
    // Creating the empty file is the whole signal; the stream closes at once.
    std::ofstream release(HeldServerRelease());
}

void MakeLateStartingBundle(const std::filesystem::path& bundle, const std::string& identifier,
                            const std::filesystem::path& program, std::chrono::milliseconds delay) {
    MakeStarterBundle(bundle, identifier, program, SleepCommand(delay));
}

std::filesystem::path ServerExecutable() {
    // The path is fixed at build time by this macro.
    return PEN_HELPER_EXECUTABLE;
}

pid_t StartServerChild(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
    std::string executable = ServerExecutable().string();
    // argv[0] points into the local string, which stays alive until posix_spawn has returned;
    // posix_spawn takes non-const pointers.
    std::vector<char*> argv{executable.data()};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With no output path, the child inherits the test's standard output.
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn reports failure through its return value, not errno.
    if (spawned != 0) throw std::runtime_error("cannot start " + executable);
    return pid;
}

std::optional<int> WaitForChild(pid_t pid, std::chrono::duration<double> timeout) {
    std::optional<int> result;
    WaitUntil(
        [&] {
            int status = 0;
            // With WNOHANG the call returns 0 while the child runs; once it is reaped, the pid
            // cannot be waited for again.
            if (waitpid(pid, &status, WNOHANG) == pid) result = status;
            return result.has_value();
        },
        timeout);
    return result;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::duration<double> timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // One last check after the deadline, so a condition that came true during the final sleep
        // still counts.
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void StopApplications(const std::string& bundleIdentifier) {
    // SIGTERM first, so a server can exit on its own path.
    for (pid_t pid : macos::RunningApplicationsWithBundleIdentifier(bundleIdentifier)) kill(pid, SIGTERM);
    const auto gone = [&] {
        return macos::RunningApplicationsWithBundleIdentifier(bundleIdentifier).empty();
    };
    if (WaitUntil(gone, kStopTimeout)) return;
    // Only processes still listed after the first timeout get SIGKILL.
    for (pid_t pid : macos::RunningApplicationsWithBundleIdentifier(bundleIdentifier)) kill(pid, SIGKILL);
    WaitUntil(gone, kStopTimeout);
}

}  // namespace pentest
