// daubrix-host as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct HostRun {
    int status;
    std::string output;
};

HostRun RunHost(const std::string& args) {
    const std::string command = std::string(DAUBRIX_BIN_DIR) + "/daubrix-host " + args + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(DaubrixHost, AboutPrintsTheEffectsTextAndVersion) {
    const HostRun run = RunHost("about");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "Daubrix, v2.1.2\nBuild: 20190102_175146\n"
              "This plug-in is awesome. It excerts awesomeness onto your footage.\n"
              "declared version: 0x108402\n");
}

TEST(DaubrixHost, CommandLineTable) {
    struct Case {
        const char* args;
        int status;
        const char* contains;
    };
    const Case cases[] = {
        {"--version", 0, "daubrix-host 2.1.2"},
        {"--help", 0, "usage: daubrix-host"},
        {"", 2, "usage: daubrix-host"},
        {"paint", 2, "usage: daubrix-host"},
        {"--plugin /nonexistent/Daubrix.so about", 5, "cannot load /nonexistent/Daubrix.so"},
        {"--plugin " DAUBRIX_PLUGIN_DIR "/Daubrix.so about", 0, "declared version: 0x108402"},
    };
    for (const Case& c : cases) {
        const HostRun run = RunHost(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.contains), std::string::npos) << c.args << "\n" << run.output;
    }
}

TEST(DaubrixHost, UiSnapshotWritesTheWindowsAsPictures) {
    const std::filesystem::path out =
        std::filesystem::path(DAUBRIX_BIN_DIR).parent_path() / "tests" / "ui_snapshot";
    std::filesystem::remove_all(out);
    const HostRun run = RunHost("ui-snapshot " + out.string());
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* name : {"composition.png", "effect_controls.png"}) {
        EXPECT_GT(std::filesystem::exists(out / name) ? std::filesystem::file_size(out / name) : 0u, 0u)
            << name;
    }
}

}  // namespace
