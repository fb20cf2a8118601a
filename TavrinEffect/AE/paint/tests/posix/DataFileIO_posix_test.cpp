// Write failures that only a POSIX system can stage: a device that refuses every byte and a file size
// limit. Each is reported with its alert while the payload stays intact in memory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <vector>

#include "DataFileIO.h"
#include "PaintTestData.h"
#include "TavrinEntityTypes.h"

namespace tavrin {
namespace {

using testing::ScratchFolder;

// /dev/full opens but refuses every byte: a large image fails in the write itself, a small one only when
// stdio flushes it at the close.
TEST(DataFileIO, FullDiskIsReportedForSmallAndLargeImages) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    for (int32_t count : {0, 200000}) {
        const std::vector<uint8_t> payload = testing::GoldenGlimmetPayload(1, count);
        const std::vector<uint8_t> before = payload;
        EXPECT_EQ(WriteDataFile("/dev/full", payload), DataFileWriteResult::kNotWritten) << count;
        EXPECT_EQ(payload, before) << count;
    }
}

// A file size limit lets the first bytes through and refuses the rest: a short write.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_savedHandler);
    }

  private:
    rlimit m_saved{};
    sighandler_t m_savedHandler;
};

TEST(DataFileIO, ShortWriteIsReportedAndTheFileReadsAsMissing) {
    ScratchFolder folder;
    const std::vector<uint8_t> payload = testing::GoldenFramePayload(1, 1920, 1080, 50000);
    const std::vector<uint8_t> before = payload;
    const std::string path = folder.File("7.tqf");
    {
        FileSizeLimit limit(4096);
        EXPECT_EQ(WriteDataFile(path, payload), DataFileWriteResult::kNotWritten);
    }
    EXPECT_EQ(payload, before);
    EXPECT_LE(std::filesystem::file_size(path), 4096u);
    HeapBytes memory;
    EXPECT_FALSE(ReadDataFile(path, kTavrinFramePaint, memory.Allocator()).info);
}

}  // namespace
}  // namespace tavrin
