// Bundles, the running-application query and launching.

#include "macos/Workspace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "SessionForTest.h"

namespace {

std::string Plist(const std::string& identifier, const std::string& executable) {
    return "<plist><dict>\n<key>CFBundleIdentifier</key>\n\t<string>" + identifier +
           "</string>\n<key>CFBundleExecutable</key> <string>" + executable + "</string></dict></plist>";
}

std::string CommandLine(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child; file >> child;) children.push_back(child);
    return children;
}

/// Polls `condition` every millisecond until it holds; false only past a limit that a hang reaches,
/// however starved the machine.
template <class Condition>
bool WaitFor(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class WorkspaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("daubrix-workspace-" + session.Tag());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        for (pid_t pid : macos::RunningApplicationsWithBundleIdentifier(Identifier())) kill(pid, SIGKILL);
        std::filesystem::remove_all(folder);
    }
    std::string Identifier() const { return "com.vendrel.workspace-test." + session.Tag(); }
    std::filesystem::path MakeBundle(const std::string& plist, const char* program = nullptr) {
        const auto bundle = folder / "Idle.app";
        std::filesystem::create_directories(bundle / "Contents/MacOS");
        std::ofstream(bundle / "Contents/Info.plist") << plist;
        if (program) {
            std::filesystem::copy_file(program, bundle / "Contents/MacOS/idle_app",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        return bundle;
    }
    /// A bundle whose program is a shell script running `body`.
    std::optional<macos::Bundle> MakeScriptBundle(const std::string& name, const std::string& body) {
        const auto path = MakeBundle(Plist(Identifier(), name));
        std::ofstream(path / "Contents/MacOS" / name) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(path / "Contents/MacOS" / name, std::filesystem::perms::owner_all);
        return macos::BundleWithPath(path);
    }
    bool WaitForCount(size_t count) {
        return WaitFor(
            [&] { return macos::RunningApplicationsWithBundleIdentifier(Identifier()).size() == count; });
    }

    SessionForTest session;
    std::filesystem::path folder;
};

TEST_F(WorkspaceTest, ReadsIdentifierAndExecutable) {
    const auto bundle = MakeBundle(Plist("com.example.app", "Program"));
    const auto found = macos::BundleWithPath(bundle);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->identifier, "com.example.app");
    EXPECT_EQ(found->executablePath, bundle / "Contents/MacOS/Program");
}

// A list of the largest size read, whole chunks of it and one byte less, is read to its end.
TEST_F(WorkspaceTest, ReadsAListOfTheLargestSize) {
    for (size_t size : {size_t(64 * 1024), size_t(64 * 1024 - 1)}) {
        SCOPED_TRACE(size);
        std::string plist = Plist("a.b", "P");
        plist += std::string(size - plist.size(), ' ');
        const auto found = macos::BundleWithPath(MakeBundle(plist));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->identifier, "a.b");
    }
}

// Each row is a property list that must not yield a bundle; the executable rows guard a bundle
// steering the launch outside its own folder.
TEST_F(WorkspaceTest, RefusesBadPropertyLists) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no identifier", "<key>CFBundleExecutable</key><string>P</string>"},
        {"no executable", "<key>CFBundleIdentifier</key><string>a.b</string>"},
        {"executable climbing out", Plist("a.b", "../../../bin/sh")},
        {"executable in a sub-folder", Plist("a.b", "sub/P")},
        {"executable dot-dot", Plist("a.b", "..")},
        {"empty executable", Plist("a.b", "")},
        {"value not a string",
         "<key>CFBundleIdentifier</key><true/><key>CFBundleExecutable</key><string>P</string>"},
        {"unterminated value", "<key>CFBundleIdentifier</key><string>a.b"},
        {"oversized list", Plist("a.b", "P") + std::string(70000, ' ')},
    };
    for (const auto& [name, plist] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(macos::BundleWithPath(MakeBundle(plist)).has_value());
    }
    EXPECT_FALSE(macos::BundleWithPath(folder / "Missing.app").has_value());
}

// The launcher is given the application's process id, and can tell when it has ended although it cannot
// reap it.
TEST_F(WorkspaceTest, LaunchedApplicationIsFoundByIdentifierAndIsNoChild) {
    const auto bundle = macos::BundleWithPath(MakeBundle(Plist(Identifier(), "idle_app"), IDLE_APP));
    ASSERT_TRUE(bundle.has_value());
    EXPECT_TRUE(macos::RunningApplicationsWithBundleIdentifier(Identifier()).empty());
    const pid_t launched = macos::LaunchApplication(*bundle);
    ASSERT_TRUE(WaitForCount(1));
    const pid_t pid = macos::RunningApplicationsWithBundleIdentifier(Identifier())[0];
    EXPECT_EQ(pid, launched);
    EXPECT_FALSE(macos::ApplicationTerminated(pid));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "the launched application is not our child";
    EXPECT_TRUE(macos::RunningApplicationsWithBundleIdentifier(Identifier() + ".other").empty());
    kill(pid, SIGTERM);
    EXPECT_TRUE(WaitForCount(0));
    EXPECT_TRUE(WaitFor([&] { return macos::ApplicationTerminated(pid); }));
}

// A server of another session (another test run, another login) is not this session's: a client that
// took it for its own would join a server it cannot reach.
TEST_F(WorkspaceTest, ApplicationsOfAnotherSessionAreNotFound) {
    const auto bundle = macos::BundleWithPath(MakeBundle(Plist(Identifier(), "idle_app"), IDLE_APP));
    ASSERT_TRUE(bundle.has_value());
    macos::LaunchApplication(*bundle);
    ASSERT_TRUE(WaitForCount(1));
    const pid_t pid = macos::RunningApplicationsWithBundleIdentifier(Identifier())[0];
    const std::vector<std::pair<const char*, std::string>> otherSessions = {
        {"another tag", "other"}, {"a tag it begins", session.Tag().substr(0, 3)}};
    for (const auto& [name, tag] : otherSessions) {
        SCOPED_TRACE(name);
        setenv(macos::kSessionTagVariable, tag.c_str(), 1);
        EXPECT_TRUE(macos::RunningApplicationsWithBundleIdentifier(Identifier()).empty());
    }
    unsetenv(macos::kSessionTagVariable);
    EXPECT_TRUE(macos::RunningApplicationsWithBundleIdentifier(Identifier()).empty()) << "the user's session";
    setenv(macos::kSessionTagVariable, session.Tag().c_str(), 1);
    EXPECT_EQ(macos::RunningApplicationsWithBundleIdentifier(Identifier()), std::vector<pid_t>{pid});
    kill(pid, SIGTERM);
    EXPECT_TRUE(WaitForCount(0));
}

// A bundle's program that is a script runs under its interpreter: the application is running from its
// launch on all the same, and a client waiting for it to start must find it.
TEST_F(WorkspaceTest, ALaunchedScriptIsFoundWhileItsInterpreterRunsIt) {
    const auto bundle = MakeScriptBundle("starter", "sleep 3\n");
    ASSERT_TRUE(bundle.has_value());
    const pid_t launched = macos::LaunchApplication(*bundle);
    EXPECT_EQ(macos::RunningApplicationsWithBundleIdentifier(Identifier()), std::vector<pid_t>{launched});
    kill(launched, SIGTERM);
    EXPECT_TRUE(WaitForCount(0));
}

// The system gives a process its new program before it lays out its arguments and environment, and a
// launch returns in between: a look that meets an application there (here one that shows neither for a
// while, as such a process does) waits until it shows them, or a client that has just started its
// server, or meets it replacing its starter, would find none.
TEST_F(WorkspaceTest, AnApplicationStillTakingItsProgramIsFound) {
    const auto bundle = macos::BundleWithPath(MakeBundle(Plist(Identifier(), "idle_app"), STARTING_APP));
    ASSERT_TRUE(bundle.has_value());
    const pid_t launched = macos::LaunchApplication(*bundle);
    const std::filesystem::path program = bundle->executablePath;
    const auto marked = [&](const char* suffix) {
        return std::filesystem::exists(program.string() + suffix);
    };
    ASSERT_TRUE(WaitFor([&] { return marked(".hidden") || marked(".unhidable"); }));
    if (marked(".unhidable")) {
        kill(launched, SIGKILL);
        GTEST_SKIP() << "this system does not let a program hide its arguments";
    }
    EXPECT_EQ(macos::RunningApplicationsWithBundleIdentifier(Identifier()), std::vector<pid_t>{launched});
    kill(launched, SIGTERM);
    EXPECT_TRUE(WaitForCount(0));
}

// A copy of an application that the application forked, before it starts a program of its own, is no
// application: an interpreter forks one for every command of a script, so a query that counted them saw
// a second server now and then.
TEST_F(WorkspaceTest, AProcessAnApplicationForkedIsNoApplicationOfItsOwn) {
    // The subshell stays a fork of the interpreter for as long as it runs.
    const auto bundle = MakeScriptBundle("forker", "(while :; do sleep 1; done) &\nsleep 30\n");
    ASSERT_TRUE(bundle.has_value());
    const pid_t launched = macos::LaunchApplication(*bundle);
    const std::string launchedCommand = CommandLine(launched);
    EXPECT_TRUE(WaitFor([&] {
        return std::ranges::any_of(ChildrenOf(launched),
                                   [&](pid_t child) { return CommandLine(child) == launchedCommand; });
    })) << "the script's subshell did not start";
    EXPECT_EQ(macos::RunningApplicationsWithBundleIdentifier(Identifier()), std::vector<pid_t>{launched});
    kill(-launched, SIGTERM);  // its process group: the subshell too
    EXPECT_TRUE(WaitForCount(0));
}

// An application the system starts holds none of its launcher's files: a server that held a launcher's
// pipe would keep the pipe's reader waiting for as long as the server runs.
TEST_F(WorkspaceTest, ALaunchedApplicationHoldsNoneOfItsLaunchersFiles) {
    const auto bundle = macos::BundleWithPath(MakeBundle(Plist(Identifier(), "idle_app"), IDLE_APP));
    ASSERT_TRUE(bundle.has_value());
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Far above any file the application opens itself, and inheritable, as a launcher's pipe may be.
    const int inheritable = fcntl(ends[1], F_DUPFD, 200);
    ASSERT_GE(inheritable, 200);
    const pid_t pid = macos::LaunchApplication(*bundle);
    const bool holds =
        std::filesystem::is_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(inheritable));
    const bool ownLooks = std::filesystem::is_symlink("/proc/self/fd/" + std::to_string(inheritable));
    for (int fd : {ends[0], ends[1], inheritable}) close(fd);
    kill(pid, SIGTERM);
    EXPECT_TRUE(ownLooks) << "the launcher's own file is seen where the application's is looked for";
    EXPECT_FALSE(holds);
    EXPECT_TRUE(WaitForCount(0));
}

// A launched application leads a process group of its own, out of reach of the launcher's terminal
// signals, in the launcher's session: the system schedules a new session as a group of its own, which a
// loaded machine can leave without a processor for many seconds.
TEST_F(WorkspaceTest, ALaunchedApplicationHasAProcessGroupOfItsOwnInItsLaunchersSession) {
    const auto bundle = macos::BundleWithPath(MakeBundle(Plist(Identifier(), "idle_app"), IDLE_APP));
    ASSERT_TRUE(bundle.has_value());
    const pid_t pid = macos::LaunchApplication(*bundle);
    const pid_t group = getpgid(pid), session = getsid(pid);
    kill(pid, SIGTERM);
    EXPECT_EQ(group, pid);
    EXPECT_EQ(session, getsid(0));
    EXPECT_TRUE(WaitForCount(0));
}

TEST_F(WorkspaceTest, LaunchingAMissingProgramThrows) {
    const auto bundle = macos::BundleWithPath(MakeBundle(Plist(Identifier(), "idle_app")));
    ASSERT_TRUE(bundle.has_value());
    EXPECT_THROW(macos::LaunchApplication(*bundle), std::system_error);
}

}  // namespace
