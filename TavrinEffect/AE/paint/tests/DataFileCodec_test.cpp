// The data-file codec against zlib: our files are read by zlib's own uncompress, zlib-written files are
// read by us, and damaged images are refused without asking for absurd memory.
#include "DataFileCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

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

}  // namespace
}  // namespace tavrin
