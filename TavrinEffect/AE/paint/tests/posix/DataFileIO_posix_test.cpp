// Write failures that only a POSIX system can stage: a device that refuses every byte and a file size
// limit. Each is reported with its alert while the payload stays intact in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "DataFileIO.h"
#include "FileSizeLimit.h"
#include "PaintTestData.h"
#include "TavrinEntityTypes.h"

namespace tavrin {
namespace {

using testing::ScratchFolder;

// /dev/full opens but refuses every byte: a large image fails in the write itself, a small one only when
// stdio flushes it at the close. The write goes to its temporary name, here a link to the device, so the
// file it would replace keeps its bytes and the link goes.
TEST(DataFileIO, FullDiskIsReportedForSmallAndLargeImages) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    ScratchFolder folder;
    const std::string path = folder.File("7.tqg");
    const std::vector<uint8_t> previous = testing::GoldenGlimmetPayload(1, 3);
    ASSERT_EQ(WriteDataFile(path, previous), DataFileWriteResult::kWritten);
    const std::vector<uint8_t> previousFile = testing::ReadFileBytes(path);
    for (int32_t count : {0, 200000}) {
        std::filesystem::create_symlink("/dev/full", DataFileTempPath(path));
        const std::vector<uint8_t> payload = testing::GoldenGlimmetPayload(1, count);
        const std::vector<uint8_t> before = payload;
        EXPECT_EQ(WriteDataFile(path, payload), DataFileWriteResult::kNotWritten) << count;
        EXPECT_EQ(payload, before) << count;
        EXPECT_EQ(testing::ReadFileBytes(path), previousFile) << count;
        EXPECT_FALSE(std::filesystem::is_symlink(DataFileTempPath(path))) << count;
    }
}

TEST(DataFileIO, ShortWriteIsReportedAndNoFileIsLeft) {
    ScratchFolder folder;
    const std::vector<uint8_t> payload = testing::GoldenFramePayload(1, 1920, 1080, 50000);
    const std::vector<uint8_t> before = payload;
    const std::string path = folder.File("7.tqf");
    {
        ScopedFileSizeLimit limit(4096);
        EXPECT_EQ(WriteDataFile(path, payload), DataFileWriteResult::kNotWritten);
    }
    EXPECT_EQ(payload, before);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(DataFileTempPath(path)));
    HeapBytes memory;
    EXPECT_FALSE(ReadDataFile(path, kTavrinFramePaint, memory.Allocator()).info);
}

// A rewrite cut off at any point (the file system refuses the bytes from there on) leaves the previous
// file as it was, readable, and no temporary file beside it.
TEST(DataFileIO, RewriteCutAtAnyPointKeepsThePreviousFile) {
    ScratchFolder folder;
    const std::string path = folder.File("9.tqf");
    const std::vector<uint8_t> previous = testing::GoldenFramePayload(1, 64, 64, 40);
    ASSERT_EQ(WriteDataFile(path, previous), DataFileWriteResult::kWritten);
    const std::vector<uint8_t> previousFile = testing::ReadFileBytes(path);
    const std::vector<uint8_t> next = testing::GoldenFramePayload(1, 1920, 1080, 30000);
    for (rlim_t cut : {rlim_t(0), rlim_t(1), rlim_t(8), rlim_t(4096), rlim_t(65536)}) {
        {
            ScopedFileSizeLimit limit(cut);
            EXPECT_EQ(WriteDataFile(path, next), DataFileWriteResult::kNotWritten) << cut;
        }
        EXPECT_EQ(testing::ReadFileBytes(path), previousFile) << cut;
        EXPECT_FALSE(std::filesystem::exists(DataFileTempPath(path))) << cut;
        HeapBytes memory;
        const DataFileReadResult read = ReadDataFile(path, kTavrinFramePaint, memory.Allocator());
        ASSERT_TRUE(read.info) << cut;
        EXPECT_EQ(std::vector<uint8_t>(read.payload.begin(), read.payload.end()), previous) << cut;
    }
    // The next whole write replaces it.
    ASSERT_EQ(WriteDataFile(path, next), DataFileWriteResult::kWritten);
    HeapBytes memory;
    EXPECT_EQ(ReadDataFile(path, kTavrinFramePaint, memory.Allocator()).info->count, 30000);
}

// A write killed with the process leaves its temporary file; the next write of the entity replaces it.
TEST(DataFileIO, LeftoverTemporaryFileDoesNotStopTheNextWrite) {
    ScratchFolder folder;
    const std::string path = folder.File("11.tqp");
    testing::WriteFileBytes(DataFileTempPath(path), std::vector<uint8_t>{0x78, 0x01, 0x02});
    const std::vector<uint8_t> payload = testing::GoldenFillPayload(0, 8, 8, 5);
    ASSERT_EQ(WriteDataFile(path, payload), DataFileWriteResult::kWritten);
    EXPECT_FALSE(std::filesystem::exists(DataFileTempPath(path)));
    HeapBytes memory;
    EXPECT_TRUE(ReadDataFile(path, kTavrinFillPaint, memory.Allocator()).info);
}

}  // namespace
}  // namespace tavrin
