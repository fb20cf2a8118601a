// Input files: only a regular file within its limit is opened; the rest is named without being opened.
#include "foundation/OX_InputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class InputFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("ox_input_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        std::ofstream(m_dir / "ten.txt", std::ios::binary) << "0123456789";
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const char* name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

TEST_F(InputFileTest, WhatIsNotARegularFileIsNamed) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    fs::create_directories(m_dir / "folder");
    const std::pair<std::string, std::string> cases[] = {
        {Path("pipe"), "is a FIFO, not a scene file"},
        {Path("folder"), "is a folder, not a scene file"},
        {"/dev/zero", "is a device, not a scene file"},
        {Path("missing"), "file not found"},
        {Path("ten.txt"), ""},
    };
    for (const auto& [path, problem] : cases) {
        EXPECT_EQ(InputFileProblem(path, 100, "scene file"), problem) << path;
        const OX_InputFile file(path, 100, "scene file");
        EXPECT_EQ(file.IsOpen(), problem.empty()) << path;
        EXPECT_EQ(file.Error(), problem) << path;
    }
}

TEST_F(InputFileTest, TheLimitIsCheckedBeforeReading) {
    std::string text, error;
    EXPECT_FALSE(ReadInputText(Path("ten.txt"), 9, "scene file", text, error));
    EXPECT_EQ(error, "holds 10 bytes; a scene file holds at most 9");
    EXPECT_TRUE(ReadInputText(Path("ten.txt"), 10, "scene file", text, error)) << error;
    EXPECT_EQ(text, "0123456789");
}

TEST_F(InputFileTest, ReadsInPartsFromTheStart) {
    OX_InputFile file(Path("ten.txt"), 100, "PNG file");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(file.Read(4, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123");
    ASSERT_TRUE(file.ReadRest(bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
}

}  // namespace
