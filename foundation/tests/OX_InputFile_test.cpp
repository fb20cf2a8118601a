// Input files: only a regular file within its limit is opened; the rest is named without being opened.
// Output files: written whole or not at all.
#include "foundation/OX_InputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "FolderNames.h"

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

std::string Text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

WholeFileWrite Put(const std::string& path, const std::string& text) {
    return ReplaceWhole(path, text.data(), text.size());
}

TEST_F(InputFileTest, AWholeFileTakesThePlaceOfTheOneThatStood) {
    EXPECT_EQ(Put(Path("new.txt"), "made"), WholeFileWrite::kWritten);
    EXPECT_EQ(Text(m_dir / "new.txt"), "made");
    EXPECT_EQ(Put(Path("ten.txt"), "shorter"), WholeFileWrite::kWritten);
    EXPECT_EQ(Text(m_dir / "ten.txt"), "shorter");
    EXPECT_EQ(Put(Path("empty.txt"), ""), WholeFileWrite::kWritten);
    EXPECT_TRUE(fs::is_regular_file(m_dir / "empty.txt"));
    EXPECT_EQ(FolderNames(m_dir), (std::vector<std::string>{"empty.txt", "new.txt", "ten.txt"}));
}

// A link keeps pointing at its file, through a chain of relative links too; a link to a missing file
// makes that file.
TEST_F(InputFileTest, AWholeFileGoesWhereALinkLeads) {
    fs::create_directories(m_dir / "real");
    fs::create_symlink("real/ten.txt", m_dir / "hop");
    fs::create_symlink("hop", m_dir / "link");
    fs::rename(m_dir / "ten.txt", m_dir / "real" / "ten.txt");
    EXPECT_EQ(Put(Path("link"), "through"), WholeFileWrite::kWritten);
    EXPECT_TRUE(fs::is_symlink(m_dir / "link"));
    EXPECT_TRUE(fs::is_symlink(m_dir / "hop"));
    EXPECT_EQ(Text(m_dir / "real" / "ten.txt"), "through");
    fs::create_symlink("real/missing.txt", m_dir / "dangling");
    EXPECT_EQ(Put(Path("dangling"), "made"), WholeFileWrite::kWritten);
    EXPECT_TRUE(fs::is_symlink(m_dir / "dangling"));
    EXPECT_EQ(Text(m_dir / "real" / "missing.txt"), "made");
    EXPECT_EQ(FolderNames(m_dir / "real"), (std::vector<std::string>{"missing.txt", "ten.txt"}));
}

// What is no file to replace is left alone: a FIFO (opening it would wait forever) and a folder are not
// written; a device takes the bytes in place, as /dev/full refuses them, and is never replaced.
TEST_F(InputFileTest, AWholeFileIsNotPutInPlaceOfAFifoAFolderOrADevice) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    fs::create_directories(m_dir / "folder");
    EXPECT_EQ(Put(Path("pipe"), "x"), WholeFileWrite::kCannotCreate);
    EXPECT_EQ(Put(Path("folder"), "x"), WholeFileWrite::kCannotCreate);
    EXPECT_TRUE(fs::is_fifo(m_dir / "pipe"));
    EXPECT_EQ(Put("/dev/null", "x"), WholeFileWrite::kWritten);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    std::vector<std::string> left{"folder", "pipe", "ten.txt"};
    if (fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", m_dir / "full");
        EXPECT_EQ(Put(Path("full"), std::string(1 << 16, 'x')), WholeFileWrite::kCannotWrite);
        EXPECT_EQ(fs::read_symlink(m_dir / "full"), "/dev/full");
        left.insert(left.begin() + 1, "full");
    }
    EXPECT_EQ(FolderNames(m_dir), left);
}

// A write that the disk does not take in full leaves the file that stood there, and nothing beside it.
TEST_F(InputFileTest, AWholeFileThatDoesNotGoOutLeavesTheOneThatStood) {
    WholeFileWrite written;
    {
        const ScopedFileSizeLimit fullDisk(4);
        written = Put(Path("ten.txt"), "longer than the limit");
    }
    EXPECT_EQ(written, WholeFileWrite::kCannotWrite);
    EXPECT_EQ(Text(m_dir / "ten.txt"), "0123456789");
    EXPECT_EQ(FolderNames(m_dir), (std::vector<std::string>{"ten.txt"}));
}

// A file written in pieces is put in place once its writer has put every piece; a writer that fails after
// some pieces went out leaves the file that stood there, and nothing beside it.
TEST_F(InputFileTest, AWholeFileWrittenInPiecesIsPutInPlaceOnlyWhenEveryPieceWentOut) {
    const auto pieces = [](int count, bool failAtEnd) {
        return [count, failAtEnd](std::FILE* file) {
            for (int i = 0; i < count; ++i)
                if (std::fputs("piece ", file) == EOF) return false;
            return !failAtEnd;
        };
    };
    EXPECT_EQ(ReplaceWhole(Path("ten.txt"), pieces(2, true)), WholeFileWrite::kCannotWrite);
    EXPECT_EQ(Text(m_dir / "ten.txt"), "0123456789");
    EXPECT_EQ(FolderNames(m_dir), (std::vector<std::string>{"ten.txt"}));
    EXPECT_EQ(ReplaceWhole(Path("ten.txt"), pieces(3, false)), WholeFileWrite::kWritten);
    EXPECT_EQ(Text(m_dir / "ten.txt"), "piece piece piece ");
    EXPECT_EQ(FolderNames(m_dir), (std::vector<std::string>{"ten.txt"}));
}

}  // namespace
