// Whole files reach the disk before they take the place of the old ones, and the files that killed writes
// left beside their place are swept, never one that a live writer holds.
#include "foundation/OX_DurableFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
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

// One side of a race, held where the test wants it until released.
class Gate {
  public:
    void Open() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// How many of this process's open files are the file named `path`.
int OpenCount(const fs::path& path) {
    int count = 0;
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", error))
        count += fs::read_symlink(fd.path(), error) == path;
    return count;
}

// Guards the all-zero file a second writer of the same name left: its open emptied the first writer's
// finished bytes just before the first renamed them into place and reported them written. Here the first
// writer is held with its bytes written until the second has opened the name; the first writer's file then
// takes the place whole, and the second writer's after it.
TEST_F(DurableFileTest, ASecondWriterOfTheNameNeverEmptiesTheFirstWritersFile) {
    const std::string first(1 << 20, 'A'), second = "second";
    Gate firstWritten, firstGoesOn, secondWriting, secondGoesOn;
    std::thread firstWriter([&] {
        EXPECT_EQ(ReplaceWhole(Path("new.txt"),
                               [&](std::FILE* file) {
                                   const bool put =
                                       std::fwrite(first.data(), 1, first.size(), file) == first.size() &&
                                       std::fflush(file) == 0;
                                   firstWritten.Open();
                                   firstGoesOn.Wait();
                                   return put;
                               }),
                  WholeFileWrite::kWritten);
    });
    firstWritten.Wait();
    std::thread secondWriter([&] {
        EXPECT_EQ(ReplaceWhole(Path("new.txt"),
                               [&](std::FILE* file) {
                                   secondWriting.Open();
                                   secondGoesOn.Wait();
                                   return std::fputs(second.c_str(), file) != EOF;
                               }),
                  WholeFileWrite::kWritten);
    });
    // The second writer has the name open (and waits for the first to let it go).
    for (int poll = 0; poll < 30000 && OpenCount(m_dir / "new.txt.saving") < 2; ++poll)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(OpenCount(m_dir / "new.txt.saving"), 2);
    firstGoesOn.Open();
    firstWriter.join();
    secondWriting.Wait();
    EXPECT_TRUE(Text(m_dir / "new.txt") == first) << "the first writer's file was emptied";
    secondGoesOn.Open();
    secondWriter.join();
    EXPECT_EQ(Text(m_dir / "new.txt"), second);
    EXPECT_EQ(FolderNames(m_dir), (std::vector<std::string>{"new.txt", "old.txt"}));
}

// Guards paint folders shared with other users: a link planted at the name a write goes beside made the
// write overwrite the file it pointed at. The first write into the folder sweeps such a link away; one
// planted after that makes the write fail. Neither changes the file the link points at.
TEST_F(DurableFileTest, ALinkPlantedBesideTheFileIsNeverFollowed) {
    const fs::path victim = m_dir.string() + "_victim";
    std::ofstream(victim) << "someone else's";
    fs::create_symlink(victim, m_dir / "new.txt.saving");
    EXPECT_EQ(ReplaceWhole(Path("new.txt"), "new", 3), WholeFileWrite::kWritten);
    EXPECT_EQ(Text(m_dir / "new.txt"), "new");
    EXPECT_FALSE(fs::is_symlink(m_dir / "new.txt"));
    fs::create_symlink(victim, m_dir / "old.txt.saving");
    std::string cause;
    EXPECT_EQ(ReplaceWhole(Path("old.txt"), "new", 3, &cause), WholeFileWrite::kCannotCreate);
    EXPECT_EQ(cause, "too many levels of symbolic links");
    EXPECT_EQ(Text(m_dir / "old.txt"), "old");
    EXPECT_EQ(Text(victim), "someone else's");
    fs::remove(victim);
}

// A link at the name itself is followed only when it is the user's own: one that another user planted is
// replaced by the file, and what it points at stays as it was.
TEST_F(DurableFileTest, ALinkOfAnotherUserAtTheNameIsReplacedNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a link of another user";
    const fs::path victim = m_dir.string() + "_victim";
    std::ofstream(victim) << "someone else's";
    fs::create_symlink(victim, m_dir / "new.txt");
    ASSERT_EQ(::lchown((m_dir / "new.txt").c_str(), 4242, 4242), 0);
    EXPECT_EQ(ReplaceWhole(Path("new.txt"), "new", 3), WholeFileWrite::kWritten);
    EXPECT_FALSE(fs::is_symlink(m_dir / "new.txt"));
    EXPECT_EQ(Text(m_dir / "new.txt"), "new");
    EXPECT_EQ(Text(victim), "someone else's");
    fs::remove(victim);
}

// Guards a failure after the rename: the write removed "<name>.saving" by name, although the name was by
// then another writer's (here one that opens it as the folder's flush fails).
TEST_F(DurableFileTest, AWriteThatFailsAfterItsRenameLeavesAnotherWritersFileBeside) {
    int other = -1;
    std::string cause;
    {
        const FlushWatch watch(Path("old.txt"), m_dir.string(), [&] {
            other = ::open(Path("old.txt.saving").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ::flock(other, LOCK_EX);
        });
        EXPECT_EQ(ReplaceWhole(Path("old.txt"), "new", 3, &cause), WholeFileWrite::kCannotWrite);
    }
    ASSERT_GE(other, 0);
    ::close(other);
    EXPECT_EQ(cause, "input/output error");
    EXPECT_EQ(Text(m_dir / "old.txt"), "new");
    EXPECT_EQ(FolderNames(m_dir), (std::vector<std::string>{"old.txt", "old.txt.saving"}));
}

// The system's words for an error go on after a colon.
TEST(SystemErrorWords, AreLowerCaseWords) {
    EXPECT_EQ(SystemErrorWords(ENOSPC), "no space left on device");
    EXPECT_EQ(SystemErrorWords(EIO), "input/output error");
}

}  // namespace
