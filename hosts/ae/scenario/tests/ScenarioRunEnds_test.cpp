// A run that is killed leaves nothing of its session running: the tablet server the effect started in the
// run's desktop session ends once the run is gone, though the run never gave its retainer back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FramePaintCheck.h"
#include "ScenarioTestFiles.h"
#include "TabletServerData.h"
#include "macos/Workspace.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using aehost::testing::WriteText;

// Bounds a failure only: the server starts and ends within seconds.
constexpr auto kServerStartBound = std::chrono::seconds(60);
constexpr int kServerEndBoundMs = 30000;
constexpr auto kLookPause = std::chrono::milliseconds(10);

// A stroke, then many frames to render: the run is still rendering when it is killed.
constexpr char kLongScenario[] =
    R"({"composition": {"width": 320, "height": 180, "frame_rate": 24, "duration": 30},
  "layers": [{"footage": "plate.png", "position": [0, 0], "effect": {"params": {"Render Paint": 2}}}],
  "strokes": [{"frame": 0, "brush": {"Size": 4, "Paint Mode": "Full Render"},
               "samples": [[2, 2, 0], [12, 4, 40], [13, 4, 60, 0, 0, 0, 0]]}]})";

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts daubrix-host on the scenario with `mark` (NAME=value) added to its environment, which what it
// starts inherits; its output goes to `log`.
pid_t StartRun(const std::string& scenario, const std::string& out, const std::string& mark,
               const std::string& log) {
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
    environment.push_back(const_cast<char*>(mark.c_str()));
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string program = std::string(DAUBRIX_BIN_DIR) + "/daubrix-host";
    std::vector<std::string> args = {program, "run", scenario, "--out", out};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// The tablet server whose environment holds `mark`, once it runs; nullopt when `run` ends first or the
// bound passes.
std::optional<pid_t> AwaitServer(const std::string& mark, pid_t run) {
    const auto server = macos::BundleWithPath(fs::path(DAUBRIX_PLUGIN_DIR) / kTabletServerBundleName);
    if (!server) return std::nullopt;
    const std::string entry = std::string(1, '\0') + mark + std::string(1, '\0');
    const auto deadline = std::chrono::steady_clock::now() + kServerStartBound;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& dir : fs::directory_iterator("/proc")) {
            const std::string name = dir.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::error_code error;
            if (fs::read_symlink(dir.path() / "exe", error) != server->executablePath) continue;
            if (("\0" + FileText(dir.path() / "environ")).find(entry) != std::string::npos)
                return pid_t(std::stoi(name));
        }
        if (waitpid(run, nullptr, WNOHANG) == run) return std::nullopt;
        std::this_thread::sleep_for(kLookPause);
    }
    return std::nullopt;
}

// Waits for the process to end (not a child: its pidfd tells); true when it ended within the bound.
bool AwaitEnd(pid_t pid) {
    const int handle = int(syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0) return errno == ESRCH;  // gone already
    pollfd wait{handle, POLLIN, 0};
    const bool ended = poll(&wait, 1, kServerEndBoundMs) == 1;
    close(handle);
    return ended;
}

class ScenarioRunEndsTest : public ::testing::TestWithParam<int> {};

TEST_P(ScenarioRunEndsTest, TheTabletServerOfAKilledRunEnds) {
    aehost::testing::Scratch folder;
    aehost::testing::WriteFootage(folder.File("plate.png"), aehost::framepaint::FootageImage(false));
    WriteText(folder.File("scenario.json"), kLongScenario);
    const std::string mark = "DAUBRIX_TEST_RUN_MARK=" + folder.Path();
    const pid_t run = StartRun(folder.File("scenario.json"), folder.File("out"), mark, folder.File("log"));
    ASSERT_GT(run, 0);
    const std::optional<pid_t> server = AwaitServer(mark, run);
    if (!server) {
        kill(run, SIGKILL);
        waitpid(run, nullptr, 0);
        FAIL() << "the run started no tablet server before it ended:\n" << FileText(folder.File("log"));
    }
    kill(run, GetParam());
    int status = 0;
    waitpid(run, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed:\n"
                                     << FileText(folder.File("log"));
    const bool ended = AwaitEnd(*server);
    EXPECT_TRUE(ended) << "the tablet server outlived the killed run";
    if (!ended) kill(*server, SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Signals, ScenarioRunEndsTest, ::testing::Values(SIGKILL, SIGTERM),
                         [](const auto& info) { return info.param == SIGKILL ? "SIGKILL" : "SIGTERM"; });

}  // namespace
