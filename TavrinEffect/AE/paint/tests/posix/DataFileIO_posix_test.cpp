// Write faults that only a POSIX system can stage: a planted link and a file size limit.
// Each write failure is reported with its alert while the payload stays intact in memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "DataFileIO.h"
#include "FileSizeLimit.h"
#include "PaintTestData.h"
#include "TavrinEntityTypes.h"

namespace tavrin {
namespace {

using testing::ScratchFolder;

// Guards paint folders shared with other users: a link planted at the temporary name made the write
// overwrite the file it pointed at. The first write into the folder sweeps the link away; one planted
// after that makes the write fail. The file the link points at, the file in place and the payload in
// memory all keep their bytes.
TEST(DataFileIO, ALinkPlantedAtTheTemporaryNameIsNeverFollowed) {
    ScratchFolder folder;
    const std::string victim = folder.File("victim");
    testing::WriteFileBytes(victim, std::vector<uint8_t>{1, 2, 3});
    const std::string path = folder.File("7.tqg");
    std::filesystem::create_symlink(victim, DataFileTempPath(path));
    const std::vector<uint8_t> previous = testing::GoldenGlimmetPayload(1, 3);
    ASSERT_EQ(WriteDataFile(path, previous), DataFileWriteResult::kWritten);
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    const std::vector<uint8_t> previousFile = testing::ReadFileBytes(path);
    std::filesystem::create_symlink(victim, DataFileTempPath(path));
    const std::vector<uint8_t> payload = testing::GoldenGlimmetPayload(1, 200);
    const std::vector<uint8_t> before = payload;
    int cause = 0;
    EXPECT_EQ(WriteDataFile(path, payload, &cause), DataFileWriteResult::kCannotCreate);
    EXPECT_EQ(cause, ELOOP);
    EXPECT_EQ(payload, before);
    EXPECT_EQ(testing::ReadFileBytes(path), previousFile);
    EXPECT_EQ(testing::ReadFileBytes(victim), (std::vector<uint8_t>{1, 2, 3}));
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
