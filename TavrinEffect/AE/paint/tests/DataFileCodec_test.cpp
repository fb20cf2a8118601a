// The data-file codec against zlib: our files are read by zlib's own uncompress, zlib-written files are
// read by us, and damaged images are refused without asking for absurd memory.
#include "DataFileCodec.h"

#include <gtest/gtest.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define DAUBRIX_TEST_VECTOR_STATE 1
#endif

#include <algorithm>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "DataFileStream.h"
#include "PaintTestData.h"

namespace tavrin {
namespace {

using testing::ZlibDataFile;
using testing::ZlibReadDataFile;

std::vector<uint8_t> Encode(const std::vector<uint8_t>& payload) {
    HeapBytes image;
    if (!EncodeDataFile(payload, image)) return {};
    return {image.Bytes().begin(), image.Bytes().end()};
}

std::optional<std::vector<uint8_t>> Decode(std::span<const uint8_t> image) {
    HeapBytes payload;
    const auto decoded = DecodeDataFile(image, payload.Allocator());
    if (!decoded) return std::nullopt;
    return std::vector<uint8_t>(decoded->begin(), decoded->end());
}

struct PayloadRow {
    const char* name;
    std::vector<uint8_t> payload;
};

std::vector<PayloadRow> GoldenPayloads() {
    return {
        {"frame_empty", testing::GoldenFramePayload(1, 1920, 1080, 0)},
        {"frame_300", testing::GoldenFramePayload(0, 1920, 1080, 300)},
        {"fill_empty", testing::GoldenFillPayload(0, 720, 576, 0)},
        {"fill_300", testing::GoldenFillPayload(1, 720, 576, 300)},
        {"glimmet_empty", testing::GoldenGlimmetPayload(1, 0)},
        {"glimmet_300", testing::GoldenGlimmetPayload(1, 300)},
        {"brush_empty", testing::GoldenBrushPayload(0, 0)},
        {"brush_17x9", testing::GoldenBrushPayload(17, 9)},
    };
}

TEST(DataFileCodec, ZlibReadsOurFiles) {
    for (const PayloadRow& row : GoldenPayloads()) {
        const std::vector<uint8_t> image = Encode(row.payload);
        ASSERT_GE(image.size(), 8u + 7u) << row.name;
        const int32_t header[2] = {0, int32_t(row.payload.size())};
        EXPECT_EQ(std::memcmp(image.data(), header, sizeof(header)), 0) << row.name;
        // zlib header: deflate with a 32 KiB window, check bits, and the "fastest" level mark of level 1.
        EXPECT_EQ(image[8], 0x78) << row.name;
        EXPECT_EQ((image[8] * 256 + image[9]) % 31, 0) << row.name;
        EXPECT_EQ(image[9] >> 6, 0) << row.name;
        EXPECT_EQ(ZlibReadDataFile(image), row.payload) << row.name;
    }
}

TEST(DataFileCodec, WeReadZlibFiles) {
    for (const PayloadRow& row : GoldenPayloads()) {
        EXPECT_EQ(Decode(ZlibDataFile(row.payload)), row.payload) << row.name;
    }
}

// The data file of GoldenGlimmetPayload(1, 2) as each build's EncodeDataFile wrote it (Debian's ISA-L 2.30,
// libdeflate 1.14 and zlib 1.2.13, level 1). The streams differ; a project saved on one platform or by an
// earlier build carries its files to the others, so every build must read them all.
constexpr uint8_t kIsalFile[] = {
    0x00, 0x00, 0x00, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x78, 0x01, 0x63, 0x60, 0x60, 0x60, 0x60, 0x64, 0x60,
    0x60, 0x60, 0x02, 0x31, 0x18, 0x18, 0x18, 0xF2, 0x85, 0x9A, 0xAD, 0xF2, 0x85, 0x98, 0xAD, 0x97, 0xCD,
    0x76, 0xB1, 0x66, 0x60, 0xE0, 0x05, 0xF1, 0xAD, 0x39, 0x19, 0x18, 0x18, 0xB8, 0xAF, 0x2F, 0xB6, 0x5E,
    0x36, 0xFB, 0x88, 0xB5, 0x53, 0xC2, 0x53, 0xEB, 0x7C, 0x21, 0x66, 0x9B, 0xBD, 0x25, 0xC2, 0x36, 0xDC,
    0xD7, 0x95, 0x6D, 0x40, 0x7A, 0x23, 0x2D, 0x4D, 0x6C, 0x96, 0xCD, 0x76, 0xB1, 0xF9, 0xF2, 0x37, 0xC4,
    0xC6, 0x29, 0x21, 0xD5, 0x86, 0x81, 0x81, 0x81, 0x61, 0xC2, 0xA1, 0x52, 0x1B, 0x90, 0x5E, 0x64, 0x7D,
    0xEC, 0x0C, 0x22, 0x0C, 0x20, 0xBD, 0x20, 0xF3, 0xF6, 0x96, 0x08, 0xDB, 0x70, 0x5D, 0x57, 0xB6, 0x89,
    0x40, 0xD3, 0xCB, 0x88, 0xD0, 0x6B, 0x33, 0xCD, 0xB9, 0xDB, 0x66, 0x6F, 0xC9, 0x64, 0xB0, 0x1D, 0x4F,
    0x96, 0xCE, 0xB6, 0x61, 0x40, 0x02, 0x00, 0xDE, 0x21, 0x31, 0x54};
constexpr uint8_t kLibdeflateFile[] = {
    0x00, 0x00, 0x00, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x78, 0x01, 0x63, 0x60, 0x60, 0x60, 0x60, 0x64,
    0x60, 0x60, 0x60, 0x02, 0x31, 0x18, 0x18, 0x18, 0xF2, 0x85, 0x9A, 0xAD, 0xF2, 0x85, 0x98, 0xAD,
    0x97, 0xCD, 0x76, 0xB1, 0x66, 0x60, 0xE0, 0x05, 0xF1, 0xAD, 0x39, 0x19, 0x18, 0x18, 0xB8, 0xAF,
    0x2F, 0xB6, 0x5E, 0x36, 0xFB, 0x88, 0xB5, 0x53, 0xC2, 0x53, 0xEB, 0x7C, 0x21, 0x66, 0x9B, 0xBD,
    0x25, 0xC2, 0x36, 0xDC, 0xD7, 0x95, 0x6D, 0x40, 0x7A, 0x23, 0x2D, 0x4D, 0x6C, 0x96, 0xCD, 0x76,
    0xB1, 0xF9, 0xF2, 0x37, 0xC4, 0xC6, 0x29, 0x21, 0xD5, 0x06, 0x64, 0xCE, 0x84, 0x43, 0xA5, 0x36,
    0x20, 0xBD, 0xC8, 0xFA, 0xD8, 0x19, 0x44, 0x18, 0x40, 0x7A, 0x41, 0xE6, 0x81, 0xF4, 0x73, 0x5D,
    0x57, 0xB6, 0x89, 0x40, 0xD3, 0x0B, 0x32, 0x0F, 0xAA, 0xD7, 0x66, 0x9A, 0x73, 0xB7, 0xCD, 0xDE,
    0x92, 0xC9, 0x60, 0xB1, 0x27, 0x4B, 0x67, 0x83, 0xCD, 0x85, 0x01, 0x00, 0xDE, 0x21, 0x31, 0x54};
constexpr uint8_t kZlibFile[] = {
    0x00, 0x00, 0x00, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x78, 0x01, 0x63, 0x60, 0x60, 0x60, 0x60, 0x04,
    0x62, 0x26, 0x20, 0x06, 0x81, 0x7C, 0xA1, 0x66, 0xAB, 0x7C, 0x21, 0x66, 0xEB, 0x65, 0xB3, 0x5D,
    0xAC, 0x19, 0x18, 0x78, 0x41, 0x7C, 0x6B, 0x4E, 0xA0, 0x38, 0xF7, 0xF5, 0xC5, 0x40, 0xB1, 0x23,
    0xD6, 0x4E, 0x09, 0x4F, 0xAD, 0x81, 0xF2, 0x36, 0x7B, 0x4B, 0x84, 0x6D, 0xB8, 0xAF, 0x2B, 0xDB,
    0x80, 0xF4, 0x46, 0x5A, 0x9A, 0xD8, 0x00, 0xD5, 0xDB, 0x7C, 0xF9, 0x1B, 0x62, 0xE3, 0x94, 0x90,
    0x6A, 0x03, 0x32, 0x67, 0xC2, 0xA1, 0x52, 0x1B, 0x90, 0x5E, 0x64, 0x7D, 0xEC, 0x0C, 0x22, 0x40,
    0xF3, 0x98, 0x6D, 0x40, 0xE6, 0x81, 0xF4, 0x73, 0x01, 0xF5, 0x47, 0xA0, 0xE9, 0x05, 0x99, 0x07,
    0xD5, 0x6B, 0x33, 0xCD, 0xB9, 0x1B, 0x68, 0xCF, 0x64, 0xB0, 0x1D, 0x4F, 0x96, 0xCE, 0x06, 0x9B,
    0x0B, 0x32, 0x1B, 0x04, 0x00, 0xDE, 0x21, 0x31, 0x54};

TEST(DataFileCodec, ReadsTheFilesOfBothCompressors) {
    const std::vector<uint8_t> payload = testing::GoldenGlimmetPayload(1, 2);
    const struct {
        std::string_view writer;
        std::span<const uint8_t> file;
    } rows[] = {{"isa-l", kIsalFile}, {"libdeflate", kLibdeflateFile}, {"zlib", kZlibFile}};
    int ownWriterRows = 0;
    for (const auto& row : rows) {
        EXPECT_EQ(Decode(row.file), payload) << row.writer << " file read through " << ZlibStreamLibrary();
        // Our writer is the one the build chose, and it still writes what it wrote when the file was kept.
        if (row.writer == ZlibStreamLibrary()) {
            ++ownWriterRows;
            EXPECT_TRUE(std::ranges::equal(Encode(payload), row.file));
        }
    }
    EXPECT_EQ(ownWriterRows, 1) << ZlibStreamLibrary();
    EXPECT_FALSE(std::ranges::equal(kLibdeflateFile, kZlibFile));
    EXPECT_FALSE(std::ranges::equal(kIsalFile, kLibdeflateFile));
    EXPECT_TRUE(std::ranges::equal(ZlibDataFile(payload), kZlibFile));
}

// Leaves `value` in every 16-bit word of the stack below its caller, as an earlier call of the program
// might: a setting the compressor reads but nobody set then holds it.
[[gnu::noinline]] void LeaveOnTheStack(uint16_t value) {
    volatile uint16_t words[1 << 17];  // deeper than the frames of the calls under test
    for (volatile uint16_t& word : words) word = value;
}

// What a data file's stream is depends on the payload alone: what earlier calls left on the stack changes
// none of its bytes.
TEST(DataFileCodec, CompressesTheSameBytesWhateverTheStackHeld) {
    // A block that comes back 3,000 bytes on: a compressor with a shorter window than deflate's makes a
    // stream many times longer of it.
    constexpr std::ptrdiff_t kBlock = 3000;
    std::vector<uint8_t> payload(kBlock);
    std::mt19937 random(7);
    for (uint8_t& byte : payload) byte = uint8_t(random());
    for (int copy = 0; copy < 15; ++copy) payload.insert(payload.end(), payload.begin(), payload.begin() + kBlock);
    std::vector<uint8_t> stream(ZlibStreamBound(payload.size()));
    const auto compress = [&](uint16_t left) {
        LeaveOnTheStack(left);
        const size_t size = CompressZlibStream(payload, stream, kDataFileCompressionLevel);
        return std::vector<uint8_t>(stream.begin(), stream.begin() + std::ptrdiff_t(size));
    };
    const std::vector<uint8_t> clean = compress(0);
    ASSERT_FALSE(clean.empty());
    for (const uint16_t left : {uint16_t(1), uint16_t(9), uint16_t(12), uint16_t(0x5A5A), uint16_t(0xFFFF)})
        EXPECT_EQ(compress(left), clean) << "with " << left << " left on the stack";
}

// Payloads of many deflate blocks, matches as long as deflate allows and a window that slides: what our
// writer makes of them, zlib and our reader both take back whole.
TEST(DataFileCodec, LargePayloadsReadBackThroughZlibAndUs) {
    std::mt19937 random(20261216);
    std::vector<uint8_t> noise(1 << 20);
    for (uint8_t& byte : noise) byte = uint8_t(random());
    std::vector<uint8_t> noiseTwice = noise;
    noiseTwice.insert(noiseTwice.end(), noise.begin(), noise.end());
    const PayloadRow rows[] = {
        {"zeros_8MiB", std::vector<uint8_t>(8 << 20, 0)},
        {"frame_100000", testing::GoldenFramePayload(0, 1920, 1080, 100000)},
        {"glimmet_50000", testing::GoldenGlimmetPayload(1, 50000)},
        {"noise_twice_2MiB", noiseTwice},
    };
    for (const PayloadRow& row : rows) {
        const std::vector<uint8_t> image = Encode(row.payload);
        ASSERT_FALSE(image.empty()) << row.name;
        EXPECT_LE(image.size(), DataFileImageBound(row.payload.size())) << row.name;
        EXPECT_TRUE(ZlibReadDataFile(image) == row.payload) << row.name;
        EXPECT_TRUE(Decode(image) == row.payload) << row.name;
    }
}

TEST(DataFileCodec, EmptyFramePaintIsAStreamOf32Bytes) {
    const std::vector<uint8_t> payload = testing::GoldenFramePayload(0, 100, 50, 0);
    ASSERT_EQ(payload.size(), 32u);
    const std::vector<uint8_t> image = Encode(payload);
    EXPECT_EQ(DataFilePayloadSize(image), 32u);
    EXPECT_EQ(Decode(image), payload);
}

TEST(DataFileCodec, IncompressiblePayloadFitsTheBound) {
    std::mt19937 random(20261213);
    std::vector<uint8_t> payload(1 << 20);
    for (uint8_t& byte : payload) byte = uint8_t(random());
    std::vector<uint8_t> image(DataFileImageBound(payload.size()));
    const size_t size = EncodeDataFile(payload, image);
    ASSERT_GT(size, payload.size());
    image.resize(size);
    EXPECT_EQ(ZlibReadDataFile(image), payload);

    std::vector<uint8_t> tooSmall(payload.size() / 2);
    EXPECT_EQ(EncodeDataFile(payload, tooSmall), 0u);
}

TEST(DataFileCodec, InflateWantsExactlyTheAnnouncedSize) {
    const std::vector<uint8_t> payload = testing::GoldenGlimmetPayload(1, 4);
    const std::vector<uint8_t> image = Encode(payload);
    std::vector<uint8_t> out(payload.size());
    EXPECT_TRUE(InflateDataFile(image, out));
    EXPECT_EQ(out, payload);
    std::vector<uint8_t> longer(payload.size() + 1);
    EXPECT_FALSE(InflateDataFile(image, longer));
}

// Images a damaged disk or a hostile project could hand us; each must read as "no data".
struct DamagedRow {
    const char* name;
    std::vector<uint8_t> image;
};

std::vector<uint8_t> WithAnnouncedSize(int32_t announced) {
    return ZlibDataFile(testing::GoldenFramePayload(0, 4, 4, 2), announced);
}

std::vector<DamagedRow> DamagedImages() {
    const std::vector<uint8_t> payload = testing::GoldenFramePayload(0, 4, 4, 2);
    const std::vector<uint8_t> good = ZlibDataFile(payload);
    using testing::Flipped;
    using testing::Prefix;
    return {
        {"empty", {}},
        {"seven_bytes", Prefix(good, 7)},
        {"header_only", Prefix(good, 8)},
        {"size_0x7FFFFFFF", WithAnnouncedSize(0x7FFFFFFF)},
        {"size_minus_one", WithAnnouncedSize(-1)},
        {"size_one_more_than_stream", WithAnnouncedSize(int32_t(payload.size()) + 1)},
        {"size_one_less_than_stream", WithAnnouncedSize(int32_t(payload.size()) - 1)},
        {"stream_cut_by_one_byte", Prefix(good, good.size() - 1)},
        {"checksum_flipped", Flipped(good, good.size() - 1, 0x01)},
        {"stream_bytes_flipped", Flipped(good, 12, 0xFF)},
        {"not_a_zlib_header", Flipped(good, 8, 0x78 ^ 0x1F)},  // a gzip magic where the zlib header belongs
    };
}

TEST(DataFileCodec, DamagedImagesDecodeToNothing) {
    for (const DamagedRow& row : DamagedImages()) {
        size_t largestRequest = 0;
        HeapBytes payload;
        const ByteAllocator allocate = [&](size_t size) {
            largestRequest = std::max(largestRequest, size);
            return payload.Allocate(size);
        };
        EXPECT_FALSE(DecodeDataFile(row.image, allocate)) << row.name;
        // No header may make us ask for more than its stream could ever inflate to.
        EXPECT_LE(largestRequest, row.image.size() * 1032) << row.name;
    }
}

TEST(DataFileCodec, RefusedAllocationDecodesToNothing) {
    const std::vector<uint8_t> image = Encode(testing::GoldenFramePayload(0, 4, 4, 2));
    EXPECT_FALSE(DecodeDataFile(image, [](size_t) { return std::span<uint8_t>(); }));
}

#if DAUBRIX_TEST_VECTOR_STATE
// XINUSE, the processor's record of which register states are in use (XGETBV with ECX 1); nullopt where
// the processor does not give it.
__attribute__((target("xsave"))) std::optional<uint64_t> RegisterStatesInUse() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid_count(0xD, 1, &eax, &ebx, &ecx, &edx) || !(eax & (1u << 2))) return std::nullopt;
    return _xgetbv(1);
}

__attribute__((target("avx"))) void ClearUpperVectorState() {
    _mm256_zeroupper();
}

// Upper halves of the AVX registers left dirty make every later SSE instruction of the thread wait on them
// (zlib ran at half speed after such a write), so the writer must leave them clean as compiled code does.
TEST(DataFileCodec, WriterLeavesTheUpperVectorStateClean) {
    constexpr uint64_t kUpperVectorStates = (1u << 2) | (1u << 6);  // upper halves of YMM, of ZMM 0-15
    if (!__builtin_cpu_supports("avx") || !RegisterStatesInUse()) GTEST_SKIP() << "no XINUSE to read";
    ClearUpperVectorState();
    if (*RegisterStatesInUse() & kUpperVectorStates) GTEST_SKIP() << "XINUSE does not show a cleared state";
    const std::vector<uint8_t> payload = testing::GoldenFramePayload(0, 1920, 1080, 50000);
    std::vector<uint8_t> image(DataFileImageBound(payload.size()));
    ASSERT_GT(EncodeDataFile(payload, image), 0u);
    EXPECT_EQ(*RegisterStatesInUse() & kUpperVectorStates, 0u) << ZlibStreamLibrary();
}
#endif

}  // namespace
}  // namespace tavrin
