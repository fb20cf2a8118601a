// daubrix-host run as a user runs it: arguments, exit codes, messages, the data folder it uses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "DataFileIO.h"
#include "ScenarioData.h"
#include "ScenarioTestFiles.h"

namespace {

namespace fs = std::filesystem;
using aehost::testing::WriteText;

struct Outcome {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

Outcome RunHost(const std::string& arguments) {
    const std::string command = std::string(DAUBRIX_BIN_DIR) + "/daubrix-host " + arguments + " 2>&1";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    std::array<char, 512> buffer;
    while (std::fgets(buffer.data(), int(buffer.size()), pipe) != nullptr) outcome.output += buffer.data();
    const int status = pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

class ScenarioCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        aehost::testing::WriteFootage(m_folder.File("plate.png"),
                                      aehost::testing::EightBitImage(8, 6, [](int x, int y) {
                                          return PF_Pixel{255, A_u_char(x * 30), A_u_char(y * 40), 9};
                                      }));
        tavrin::TavrinFrameSampleData sample;
        sample.alpha = 1, sample.x = 2, sample.y = 2, sample.paintWeight = 1;
        ASSERT_EQ(tavrin::WriteDataFile(m_folder.File("4242.tqf"),
                                        aehost::FramePaintPayload(8, 6, std::span(&sample, 1))),
                  tavrin::DataFileWriteResult::kWritten);
        WriteText(m_folder.File("scenario.json"),
                  R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.5},
                      "layers": [{"footage": "plate.png",
                                  "effect": {"paint_keyframes": [{"frame": 3, "file": "4242.tqf"}]}}],
                      "frames": [2, 3, 4]})");
    }
    std::string Quoted(const std::string& name) const {
        std::string quoted(1, '\'');
        quoted += m_folder.File(name);
        quoted += '\'';
        return quoted;
    }
    aehost::testing::Scratch m_folder;
};

TEST_F(ScenarioCommandTest, CacheSetsTheDataFolderOfTheRun) {
    const Outcome run =
        RunHost("run " + Quoted("scenario.json") + " --out " + Quoted("out") + " --cache " + Quoted("data"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const fs::path folder = fs::path(m_folder.File("data")) / "Daubrix" / "FrameCache";
    EXPECT_TRUE(fs::exists(folder / "4242.tqf")) << run.output;
    EXPECT_NE(run.output.find("data folder: " + folder.string()), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(fs::path(m_folder.File("out")) / "cache")) << "nothing under the output";
    for (const char* name : {"frame_0002.png", "frame_0003.png", "frame_0004.png", "contact_sheet.png"})
        EXPECT_TRUE(fs::exists(fs::path(m_folder.File("out")) / name)) << name;
}

// A data folder that exists but takes no file (not even root may make files in /proc): the run stops,
// naming it, before any paint is painted and lost.
TEST_F(ScenarioCommandTest, AnUnwritableCacheFolderStopsTheRunNamingIt) {
    const std::string folder = "/proc/self/fdinfo";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no /proc on this system";
    const Outcome run =
        RunHost("run " + Quoted("scenario.json") + " --out " + Quoted("out") + " --cache " + folder);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("cannot write to the data folder /proc/self/fdinfo"), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(fs::path(m_folder.File("out")) / "contact_sheet.png"));
}

TEST_F(ScenarioCommandTest, WithoutCacheTheDataFolderIsFreshUnderTheOutput) {
    const Outcome run = RunHost("run " + Quoted("scenario.json") + " --out " + Quoted("out"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::exists(fs::path(m_folder.File("out")) / "cache" / "Daubrix" / "FrameCache" / "4242.tqf"));
}

TEST_F(ScenarioCommandTest, ABadScenarioFailsWithTheFieldNamed) {
    WriteText(m_folder.File("bad.json"), R"({"composition": {"width": 8, "height": 6, "frame_rate": 24,
        "duration": 1}, "layers": [{"footage": "plate.png"}, {"footage": "missing.png"}]})");
    const Outcome run = RunHost("run " + Quoted("bad.json") + " --out " + Quoted("out"));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("scenario: layers[1].footage: file not found: ", 0), 0u) << run.output;
    EXPECT_FALSE(fs::exists(fs::path(m_folder.File("out")) / "contact_sheet.png"));
}

TEST_F(ScenarioCommandTest, RunWithoutAnOutputFolderIsAUsageError) {
    const Outcome run = RunHost("run " + Quoted("scenario.json"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("run SCENARIO --out DIR"), std::string::npos);
}

}  // namespace
