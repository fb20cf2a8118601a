// Whole files reach the disk before they take the place of the old ones, and the files that killed writes
// left beside their place are swept, never one that a live writer holds.
#include "foundation/OX_DurableFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FlushWatch.h"
#include "FolderNames.h"
#include "foundation/OX_InputFile.h"

namespace {

namespace fs = std::filesystem;

class DurableFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::canonical(fs::temp_directory_path()) /
                ("ox_durable_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        std::ofstream(m_dir / "old.txt", std::ios::binary) << "old";
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const char* name) const { return (m_dir / name).string(); }
    static std::string Text(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path m_dir;
};

// The new bytes reach the disk under the name beside, before the rename shows them; the folder is flushed
// after the rename, so that its new entry is on the disk too.
TEST_F(DurableFileTest, AWholeFileReachesTheDiskBeforeItsNameAndTheFolderAfter) {
    const FlushWatch watch(Path("new.txt"));
    ASSERT_EQ(ReplaceWhole(Path("new.txt"), "new", 3), WholeFileWrite::kWritten);
    const std::vector<FlushSeen> seen = watch.Seen();
    const auto flushOf = [&](const std::string& target) {
        return std::find_if(seen.begin(), seen.end(), [&](const FlushSeen& s) { return s.target == target; });
    };
    const auto file = flushOf(Path("new.txt.saving"));
    ASSERT_NE(file, seen.end()) << "the file beside is flushed";
    EXPECT_FALSE(file->watchedThere) << "before the rename";
    const auto folder = flushOf(m_dir.string());
    ASSERT_NE(folder, seen.end()) << "the folder is flushed";
    EXPECT_TRUE(folder->watchedThere) << "after the rename";
    EXPECT_LT(file - seen.begin(), folder - seen.begin());
}

// A flush the disk refuses is a failed write, with its cause in words: the old file stays as it was and
// nothing is left beside it.
TEST_F(DurableFileTest, AFlushThatFailsKeepsTheOldFileAndSaysWhy) {
    std::string cause;
    {
        const FlushWatch watch(Path("old.txt"), Path("old.txt.saving"));
        EXPECT_EQ(ReplaceWhole(Path("old.txt"), "new", 3, &cause), WholeFileWrite::kCannotWrite);
    }
    EXPECT_EQ(cause, "input/output error");
    EXPECT_EQ(Text(m_dir / "old.txt"), "old");
    EXPECT_EQ(FolderNames(m_dir), std::vector<std::string>{"old.txt"});
}

// A file a killed write left beside its place goes when the process first writes into the folder; one a
// live writer holds stays, and so do names of other kinds and folders named like one.
TEST_F(DurableFileTest, TheFirstWriteIntoAFolderSweepsWhatKilledWritesLeft) {
    std::ofstream(m_dir / "frame_0001.png.saving") << "cut short";
    std::ofstream(m_dir / "frame.saving.txt") << "not one";
    fs::create_directories(m_dir / "folder.saving");
    const int held = open(Path("live.png.saving").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    ASSERT_EQ(ReplaceWhole(Path("new.txt"), "new", 3), WholeFileWrite::kWritten);
    close(held);
    EXPECT_EQ(FolderNames(m_dir), (std::vector<std::string>{"folder.saving", "frame.saving.txt",
                                                            "live.png.saving", "new.txt", "old.txt"}));
}

// The system's words for an error go on after a colon.
TEST(SystemErrorWords, AreLowerCaseWords) {
    EXPECT_EQ(SystemErrorWords(ENOSPC), "no space left on device");
    EXPECT_EQ(SystemErrorWords(EIO), "input/output error");
}

}  // namespace
