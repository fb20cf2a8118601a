// Whole data files on disk: each kind written by us and read back by zlib and by us, zlib-written files
// read by us, damaged files read as missing, a missing folder reported with its alert while the payload
// stays intact in memory, and paths outside ASCII kept whole. (Failures that need POSIX devices or
// limits are in posix/.)
#include "DataFileIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "DataFilePath.h"
#include "PaintTestData.h"
#include "TavrinSamples.h"
#include "foundation/OX_DurableFile.h"

namespace tavrin {
namespace {

using testing::ReadFileBytes;
using testing::ScratchFolder;
using testing::WriteFileBytes;

// Builds a payload the way an entity does: our header writer, then records written in place.
std::vector<uint8_t> OurPayload(const PaintPayloadInfo& header, void (*fillElement)(void*, int32_t)) {
    const int64_t count = header.kind == kTavrinBrush ? int64_t(header.width) * header.height : header.count;
    const std::optional<int32_t> dataSize = PaintDataSize(header.kind, count);
    std::vector<uint8_t> payload(size_t(*dataSize) + 8, 0);
    EXPECT_TRUE(WritePaintPayloadHeader(header, payload));
    const PayloadLayout& layout = FindEntityKind(header.kind)->layout;
    for (int32_t i = 0; i < count; ++i) {
        fillElement(payload.data() + layout.elementsOffset + size_t(i) * size_t(layout.elementSize), i);
    }
    return payload;
}

struct KindRow {
    const char* name;
    PaintPayloadInfo header;
    void (*fillElement)(void*, int32_t);
    std::vector<uint8_t> golden;  // the same payload assembled by hand
};

std::vector<KindRow> KindRows() {
    std::vector<KindRow> rows;
    for (int32_t count : {0, 1, 2000}) {
        rows.push_back({"frame",
                        {kTavrinFramePaint, 1, 1920, 1080, count},
                        testing::FillFrameSample,
                        testing::GoldenFramePayload(1, 1920, 1080, count)});
        rows.push_back({"fill",
                        {kTavrinFillPaint, 0, 720, 576, count},
                        testing::FillFillSample,
                        testing::GoldenFillPayload(0, 720, 576, count)});
        rows.push_back({"glimmet",
                        {kTavrinGlimmetPaint, 1, 0, 0, count},
                        testing::FillGlimmetSample,
                        testing::GoldenGlimmetPayload(1, count)});
    }
    for (int32_t side : {0, 1, 45}) {
        rows.push_back({"brush",
                        {kTavrinBrush, 0, side, side, 0},
                        testing::FillBrushPixel,
                        testing::GoldenBrushPayload(side, side)});
    }
    return rows;
}

TEST(DataFileIO, EachKindRoundTripsAndZlibReadsIt) {
    ScratchFolder folder;
    for (const KindRow& row : KindRows()) {
        SCOPED_TRACE(std::string(row.name) + " count " + std::to_string(row.header.count) + " width " +
                     std::to_string(row.header.width));
        const std::vector<uint8_t> payload = OurPayload(row.header, row.fillElement);
        ASSERT_EQ(payload, row.golden);
        const std::string path = folder.File("1.bin");
        ASSERT_EQ(WriteDataFile(path, payload), DataFileWriteResult::kWritten);
        EXPECT_EQ(testing::ZlibReadDataFile(ReadFileBytes(path)), row.golden);

        HeapBytes memory;
        const DataFileReadResult read = ReadDataFile(path, row.header.kind, memory.Allocator());
        ASSERT_TRUE(read.info) << read.error;
        EXPECT_EQ(std::vector<uint8_t>(read.payload.begin(), read.payload.end()), row.golden);
        EXPECT_EQ(read.info->headerFlag, row.header.headerFlag);
        EXPECT_EQ(read.info->width, row.header.width);
        EXPECT_EQ(read.info->height, row.header.height);
    }
}

TEST(DataFileIO, ReadsZlibWrittenFiles) {
    ScratchFolder folder;
    for (const KindRow& row : KindRows()) {
        const std::string path = folder.File("zlib.bin");
        WriteFileBytes(path, testing::ZlibDataFile(row.golden));
        HeapBytes memory;
        const DataFileReadResult read = ReadDataFile(path, row.header.kind, memory.Allocator());
        ASSERT_TRUE(read.info) << row.name << ": " << read.error;
        EXPECT_EQ(std::vector<uint8_t>(read.payload.begin(), read.payload.end()), row.golden) << row.name;
    }
}

// Frame-sized payloads take the large-block path: heap images on huge-page boundaries, and payload
// blocks advised for huge pages wherever they start (host memory is not aligned for us).
TEST(DataFileIO, LargePayloadsRoundTripIntoHeapAndUnalignedBlocks) {
    ScratchFolder folder;
    const PaintPayloadInfo header{kTavrinFramePaint, 1, 1920, 1080, 300000};  // 12 MB of samples
    const std::vector<uint8_t> payload = OurPayload(header, testing::FillFrameSample);
    ASSERT_GE(payload.size(), 2 * kLargeHeapBlock);
    const std::string path = folder.File("large.bin");
    ASSERT_EQ(WriteDataFile(path, payload), DataFileWriteResult::kWritten);
    EXPECT_EQ(testing::ZlibReadDataFile(ReadFileBytes(path)), payload);

    std::vector<uint8_t> host(payload.size() + kHugePageSize + 1);
    const ByteAllocator unaligned = [&](size_t size) {
        // One byte past a huge-page boundary, so that the advised range starts inside the block.
        const uintptr_t start = reinterpret_cast<uintptr_t>(host.data());
        const size_t skip = (kHugePageSize - start % kHugePageSize) % kHugePageSize + 1;
        return std::span<uint8_t>(host.data() + skip, size);
    };
    HeapBytes heap;
    for (const ByteAllocator& allocate : {heap.Allocator(), unaligned}) {
        const DataFileReadResult read = ReadDataFile(path, kTavrinFramePaint, allocate);
        ASSERT_TRUE(read.info) << read.error;
        EXPECT_EQ(read.info->count, header.count);
        EXPECT_TRUE(std::equal(read.payload.begin(), read.payload.end(), payload.begin(), payload.end()));
    }
#if defined(__linux__)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(heap.Bytes().data()) % kHugePageSize, 0u);
#endif
}

// Damaged files, each named for its fault; every one must read as missing, without a crash or a leak.
struct DamagedFile {
    const char* name;
    int32_t kind;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> FrameFile(int32_t count, int32_t patchedCount) {
    std::vector<uint8_t> payload = testing::GoldenFramePayload(0, 64, 64, count);
    std::memcpy(payload.data() + 16, &patchedCount, sizeof(patchedCount));
    return testing::ZlibDataFile(payload);
}

std::vector<DamagedFile> DamagedFiles() {
    const std::vector<uint8_t> good = testing::ZlibDataFile(testing::GoldenFramePayload(0, 64, 64, 3));
    std::vector<uint8_t> brush = testing::GoldenBrushPayload(1, 1);
    const int32_t huge = 70000;
    std::memcpy(brush.data() + 4, &huge, sizeof(huge));
    std::memcpy(brush.data() + 8, &huge, sizeof(huge));
    std::vector<uint8_t> glimmet = testing::GoldenGlimmetPayload(0, 2);
    const int32_t negative = -2;
    std::memcpy(glimmet.data() + 8, &negative, sizeof(negative));
    const std::vector<uint8_t> payload = testing::GoldenFramePayload(0, 64, 64, 3);
    return {
        {"zero_bytes", kTavrinFramePaint, {}},
        {"seven_bytes", kTavrinFramePaint, testing::Prefix(good, 7)},
        {"header_size_0x7FFFFFFF", kTavrinFramePaint, testing::ZlibDataFile(payload, 0x7FFFFFFF)},
        {"header_size_minus_one", kTavrinFramePaint, testing::ZlibDataFile(payload, -1)},
        {"stream_cut_by_one_byte", kTavrinFramePaint, testing::Prefix(good, good.size() - 1)},
        {"sample_count_beyond_payload", kTavrinFramePaint, FrameFile(3, 4)},
        {"negative_frame_count", kTavrinFramePaint, FrameFile(3, -1)},
        {"negative_glimmet_count", kTavrinGlimmetPaint, testing::ZlibDataFile(glimmet)},
        {"brush_70000_by_70000", kTavrinBrush, testing::ZlibDataFile(brush)},
        {"frame_file_read_as_glimmet", kTavrinGlimmetPaint, good},  // its width reads as 64 glimmet samples
    };
}

TEST(DataFileIO, DamagedFilesReadAsMissing) {
    ScratchFolder folder;
    for (const DamagedFile& row : DamagedFiles()) {
        const std::string path = folder.File(std::string(row.name) + ".tqf");
        WriteFileBytes(path, row.bytes);
        HeapBytes memory;
        const DataFileReadResult read = ReadDataFile(path, row.kind, memory.Allocator());
        EXPECT_FALSE(read.info) << row.name;
        EXPECT_TRUE(read.payload.empty()) << row.name;
        EXPECT_NE(read.error, nullptr) << row.name;
    }
}

// Guards the reader's memory: a 486 KB file announced a payload of 580 MB, about a thousand times its size,
// and the reader allocated all of it before inflating a byte. A file that announces more than the
// payload's own header holds is refused before the payload allocator is asked for anything; one that
// announces just what its header holds reads as before.
TEST(DataFileIO, AFileAnnouncingMoreThanItsHeaderHoldsIsRefusedBeforeAllocating) {
    ScratchFolder folder;
    const std::vector<uint8_t> payload = testing::GoldenFramePayload(0, 64, 64, 3);
    std::vector<uint8_t> inflated = testing::ZlibDataFile(payload, 100 << 20);
    // Bytes after the stream are ignored; they only make the file large enough to announce that much.
    inflated.resize(inflated.size() + (100 << 10), 0);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"announces_100_MB", inflated, kReadErrorOversized},
        {"announces_its_header", testing::ZlibDataFile(payload), nullptr},
    };
    for (const auto& c : cases) {
        const std::string path = folder.File(std::string(c.name) + ".tqf");
        WriteFileBytes(path, c.bytes);
        HeapBytes memory;
        size_t asked = 0;
        const ByteAllocator counting = [&](size_t size) {
            asked += size;
            return memory.Allocator()(size);
        };
        const DataFileReadResult read = ReadDataFile(path, kTavrinFramePaint, counting);
        EXPECT_EQ(read.info.has_value(), c.error == nullptr) << c.name;
        EXPECT_STREQ(read.error, c.error) << c.name;
        EXPECT_EQ(asked, c.error == nullptr ? payload.size() : 0u) << c.name;
    }
}

TEST(DataFileIO, AbsentFileAndFolderReadAsMissing) {
    ScratchFolder folder;
    HeapBytes memory;
    for (const std::string& path : {folder.File("absent.tqf"), testing::Utf8Text(folder.Path())}) {
        const DataFileReadResult read = ReadDataFile(path, kTavrinFramePaint, memory.Allocator());
        EXPECT_FALSE(read.info) << path;
        EXPECT_STREQ(read.error, kReadErrorNoFile) << path;
    }
}

// The alert texts are what the user reads; they are pinned here as written out in full.
TEST(DataFileIO, AlertTextsOfWriteFailures) {
    EXPECT_EQ(DataFileWriteAlert(DataFileWriteResult::kWritten), nullptr);
    EXPECT_STREQ(
        DataFileWriteAlert(DataFileWriteResult::kCannotCreate),
        "alert('Daubrix could not write to disk, probably because the frame location folder does not "
        "exist. Please check the permissions and available disk space.');");
    EXPECT_STREQ(DataFileWriteAlert(DataFileWriteResult::kNotWritten),
                 "alert('Daubrix could not write to disk, probably because the frame location folder is not "
                 "writeable or disk is full. Please check the permissions and available disk space.');");
}

TEST(DataFileIO, MissingFolderCannotCreateTheFile) {
    ScratchFolder folder;
    const std::vector<uint8_t> payload = testing::GoldenFramePayload(1, 8, 8, 10);
    const std::vector<uint8_t> before = payload;
    const std::string path = folder.File("no-such-folder") + kPathSeparator + "12.tqf";
    EXPECT_EQ(WriteDataFile(path, payload), DataFileWriteResult::kCannotCreate);
    EXPECT_EQ(payload, before);
    EXPECT_FALSE(std::filesystem::exists(testing::Utf8Path(path)));
}

// A folder and file name outside every single-byte code page (Latin, Cyrillic and CJK letters): the
// file must carry exactly that name, read back, and be removed by it.
TEST(DataFileIO, NonAsciiPathsAreWrittenReadAndRemovedByTheirOwnName) {
    ScratchFolder folder;
    const std::string subfolder = "Farbe_\xC3\xBC_\xD0\x96_\xE7\xAC\x94";
    std::filesystem::create_directory(testing::Utf8Path(folder.File(subfolder)));
    const std::string path = folder.File(subfolder) + kPathSeparator + "\xE7\xAC\x94_42.tqf";
    const std::vector<uint8_t> payload = testing::GoldenFramePayload(1, 8, 8, 10);
    ASSERT_EQ(WriteDataFile(path, payload), DataFileWriteResult::kWritten);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / testing::Utf8Path(subfolder) /
                                        testing::Utf8Path("\xE7\xAC\x94_42.tqf")));

    HeapBytes memory;
    const DataFileReadResult read = ReadDataFile(path, kTavrinFramePaint, memory.Allocator());
    ASSERT_TRUE(read.info) << read.error;
    EXPECT_EQ(std::vector<uint8_t>(read.payload.begin(), read.payload.end()), payload);

    EXPECT_TRUE(DataFileRemove(path));
    EXPECT_FALSE(std::filesystem::exists(testing::Utf8Path(path)));
    EXPECT_FALSE(DataFileRemove(path));  // gone already
    // A folder is never removed as if it were a data file.
    EXPECT_FALSE(DataFileRemove(folder.File(subfolder)));
    EXPECT_TRUE(std::filesystem::is_directory(testing::Utf8Path(folder.File(subfolder))));
}

// A temporary file that its writer holds open is never taken by the folder's sweep; once the writer is
// gone (closed, or the process killed), the sweep removes it. A folder is never taken for one.
TEST(DataFileIO, TheSweepLeavesATemporaryFileItsWriterHolds) {
    testing::ScratchFolder folder;
    const std::string temp = DataFileTempPath(folder.File("7.tqf"));
    ScopedFile writer(OpenHeldTempFile(temp));
    ASSERT_NE(writer.Get(), nullptr);
    ASSERT_EQ(std::fwrite("abc", 1, 3, writer.Get()), 3u);
    EXPECT_FALSE(RemoveAbandonedTempFile(temp));
    EXPECT_TRUE(std::filesystem::exists(testing::Utf8Path(temp)));
    ASSERT_TRUE(writer.Close());
    EXPECT_TRUE(RemoveAbandonedTempFile(temp));
    EXPECT_FALSE(std::filesystem::exists(testing::Utf8Path(temp)));
    const std::string subfolder = DataFileTempPath(folder.File("8.tqf"));
    std::filesystem::create_directory(testing::Utf8Path(subfolder));
    EXPECT_FALSE(RemoveAbandonedTempFile(subfolder));
    EXPECT_TRUE(std::filesystem::is_directory(testing::Utf8Path(subfolder)));
}

}  // namespace
}  // namespace tavrin
