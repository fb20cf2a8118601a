// Payload layouts of the four kinds: the kind table, data sizes, the header writer against hand-built
// golden bytes, and the checks that a payload from a file must pass before anything reads its samples.
#include "PaintPayload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "PaintPayloadHeaders.h"
#include "PaintTestData.h"
#include "TavrinSamples.h"

namespace tavrin {
namespace {

using testing::GoldenBrushPayload;
using testing::GoldenFillPayload;
using testing::GoldenFramePayload;
using testing::GoldenGlimmetPayload;

// This is the limit PaintDataSize keeps, so that a data size plus the 8-byte tail still fits in
// int32.
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// The offsets patched below come from the golden writers. Frame and fill headers keep width at 8
// and count at 16, glimmet keeps count at 8, and brush keeps width at 4 and height at 8.
void PatchInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(value));  // the test machine is little-endian
}

// The kinds are stored as 1 to 4. Each must map to its extension and file-type code, and
// EntityKindFromExtension must map the extension back to the same kind.
TEST(TavrinEntityTypes, KindsCarryTheirStoredValuesExtensionsAndFileTypes) {
    struct Row {
        int32_t kind;
        const char* extension;
        uint32_t fileType;  // written out by hand: 'T' 'Q' 'F' '_' with the first character highest
    };
    const Row rows[] = {
        {1, ".tqf", 0x5451465F}, {2, ".tqp", 0x5451505F}, {3, ".tqg", 0x5451475F}, {4, ".tqb", 0x5451425F}};
    // The table must hold exactly these four kinds, so a new kind has to be added to the rows here
    // as well.
    ASSERT_EQ(TavrinEntityKinds().size(), 4u);
    for (const Row& row : rows) {
        const TavrinEntityKindInfo* info = FindEntityKind(row.kind);
        ASSERT_NE(info, nullptr) << row.kind;
        EXPECT_EQ(info->extension, row.extension);
        EXPECT_EQ(info->fileTypeCode, row.fileType) << row.extension;
        EXPECT_EQ(EntityKindFromExtension(row.extension), row.kind);
    }
    EXPECT_EQ(FindEntityKind(0), nullptr);
    EXPECT_EQ(FindEntityKind(5), nullptr);
    // A case change or a missing dot is not accepted.
    EXPECT_FALSE(EntityKindFromExtension(".TQF"));  // the stores compare extensions exactly
    EXPECT_FALSE(EntityKindFromExtension("tqf"));
}

// Per-record sizes are frame 40, fill 48, glimmet 80 and brush 16, added to a fixed part of 24 or
// 16. A count of (2147483647-32)/40 = 53687090 gives 2147483624, and adding 8 still fits in int32.
// One more record passes the limit and gives nullopt. So do 70000² pixels, a negative count and
// kind 0.
TEST(PaintPayload, DataSizesFollowTheKindFormulas) {
    struct Row {
        int32_t kind;
        int64_t count;
        std::optional<int32_t> dataSize;
    };
    const Row rows[] = {
        {kTavrinFramePaint, 0, 24},  // an empty frame: buffer of 32 bytes
        {kTavrinFramePaint, 3, 3 * 40 + 24},
        {kTavrinFillPaint, 2, 2 * 48 + 24},
        {kTavrinGlimmetPaint, 0, 16},
        {kTavrinGlimmetPaint, 4, 4 * 80 + 16},
        {kTavrinBrush, 0, 16},
        {kTavrinBrush, 6, 6 * 16 + 16},
        {kTavrinFramePaint, (kInt32Max - 32) / 40, (kInt32Max - 32) / 40 * 40 + 24},  // largest that fits
        {kTavrinFramePaint, (kInt32Max - 32) / 40 + 1, std::nullopt},
        {kTavrinBrush, int64_t(70000) * 70000, std::nullopt},
        {kTavrinFramePaint, -1, std::nullopt},
        {0, 1, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(PaintDataSize(row.kind, row.count), row.dataSize) << row.kind << " × " << row.count;
    }
}

// The buffer is exactly elementsOffset bytes and starts as 0xEE, so any header byte the writer
// skips shows up as a mismatch against the golden bytes.
TEST(PaintPayload, HeaderWriterMatchesHandBuiltBytes) {
    struct Row {
        PaintPayloadInfo info;
        std::vector<uint8_t> golden;
    };
    const Row rows[] = {
        {{kTavrinFramePaint, 1, 1920, 1080, 0}, GoldenFramePayload(1, 1920, 1080, 0)},
        {{kTavrinFillPaint, 0xAB, 7, 9, 0}, GoldenFillPayload(0xAB, 7, 9, 0)},
        {{kTavrinGlimmetPaint, 1, 0, 0, 0}, GoldenGlimmetPayload(1, 0)},
        {{kTavrinBrush, 0, 3, 5, 0}, GoldenBrushPayload(3, 5)},
    };
    for (const Row& row : rows) {
        const size_t headerSize = size_t(FindEntityKind(row.info.kind)->layout.elementsOffset);
        std::vector<uint8_t> payload(headerSize, 0xEE);
        ASSERT_TRUE(WritePaintPayloadHeader(row.info, payload)) << row.info.kind;
        EXPECT_EQ(payload,
                  std::vector<uint8_t>(row.golden.begin(), row.golden.begin() + ptrdiff_t(headerSize)))
            << row.info.kind;
        // One byte less than the header must make the writer fail instead of writing a partial
        // header.
        payload.pop_back();
        EXPECT_FALSE(WritePaintPayloadHeader(row.info, payload)) << "short span, kind " << row.info.kind;
    }
}

// The header structs laid over a buffer of our own give the golden bytes too.
TEST(PaintPayload, HeaderStructsMatchHandBuiltBytes) {
    // This copies the object representation, so a padding or size difference from the golden
    // prefix also fails the comparison.
    auto bytesOf = [](const auto& header) {
        std::vector<uint8_t> bytes(sizeof(header));
        std::memcpy(bytes.data(), &header, sizeof(header));
        return bytes;
    };
    auto prefix = [](const std::vector<uint8_t>& golden, size_t size) {
        return std::vector<uint8_t>(golden.begin(), golden.begin() + ptrdiff_t(size));
    };
    TavrinRasterPayloadHeader raster;
    raster.headerFlag = 1, raster.width = 1920, raster.height = 1080, raster.sampleCount = 2;
    // The vectors compare only when sizes match, so this also asserts the raster header is 20
    // bytes. The glimmet and brush headers are checked at 12 bytes below.
    EXPECT_EQ(bytesOf(raster), prefix(GoldenFramePayload(1, 1920, 1080, 2), 20));
    TavrinGlimmetPayloadHeader glimmet;
    glimmet.headerFlag = 1, glimmet.sampleCount = 3;
    EXPECT_EQ(bytesOf(glimmet), prefix(GoldenGlimmetPayload(1, 3), 12));
    const std::vector<uint8_t> brushGolden = GoldenBrushPayload(3, 2);
    TavrinBrushPayloadHeader brush;
    brush.width = 3, brush.height = 2;
    EXPECT_EQ(bytesOf(brush), prefix(brushGolden, 12));
    TavrinBrushPixel pixel;
    testing::FillBrushPixel(&pixel, 4);
    // Pixel 4 starts after the 12-byte brush header and four 16-byte pixels.
    const auto pixel4 = brushGolden.begin() + 12 + 4 * 16;
    EXPECT_EQ(bytesOf(pixel), std::vector<uint8_t>(pixel4, pixel4 + 16));
}

TEST(PaintPayload, ReaderFindsHeaderAndSamplesOfGoldenPayloads) {
    const std::vector<uint8_t> frame = GoldenFramePayload(1, 640, 480, 5);
    const PaintPayloadReadResult result = ReadPaintPayload(kTavrinFramePaint, frame);
    ASSERT_TRUE(result.info) << result.error;
    EXPECT_EQ(result.info->headerFlag, 1);
    EXPECT_EQ(result.info->width, 640);
    EXPECT_EQ(result.info->height, 480);
    EXPECT_EQ(result.info->count, 5);
    EXPECT_EQ(result.info->elementsOffset, 20);
    // The golden frame is 20 + 5 × 40 + 12 = 232 bytes, which is the data size plus 8.
    EXPECT_EQ(result.info->PayloadSize(), int32_t(frame.size()));
    for (int32_t i = 0; i < 5; ++i) {
        TavrinFrameSampleData expected;
        testing::FillFrameSample(&expected, i);
        const std::optional<TavrinFrameSampleData> sample =
            ReadPaintElement<TavrinFrameSampleData>(frame, *result.info, i);
        ASSERT_TRUE(sample);
        EXPECT_EQ(std::memcmp(&*sample, &expected, sizeof(expected)), 0) << "sample " << i;
    }
    // Index 5 is one past the count, and -1 is below zero, so neither may be read.
    EXPECT_FALSE(ReadPaintElement<TavrinFrameSampleData>(frame, *result.info, 5));
    EXPECT_FALSE(ReadPaintElement<TavrinFrameSampleData>(frame, *result.info, -1));
    // A record type whose size does not match the frame layout is refused even at a valid index.
    EXPECT_FALSE(ReadPaintElement<TavrinGlimmetSampleData>(frame, *result.info, 0));  // wrong record

    const std::vector<uint8_t> glimmet = GoldenGlimmetPayload(0, 3);
    const PaintPayloadReadResult glimmetResult = ReadPaintPayload(kTavrinGlimmetPaint, glimmet);
    ASSERT_TRUE(glimmetResult.info);
    TavrinGlimmetSampleData expected;
    testing::FillGlimmetSample(&expected, 2);
    const auto sample = ReadPaintElement<TavrinGlimmetSampleData>(glimmet, *glimmetResult.info, 2);
    ASSERT_TRUE(sample);
    EXPECT_EQ(std::memcmp(&*sample, &expected, sizeof(expected)), 0);

    const PaintPayloadReadResult brush = ReadPaintPayload(kTavrinBrush, GoldenBrushPayload(4, 3));
    ASSERT_TRUE(brush.info);
    // Brush count is width × height, here 4 × 3 = 12. The data size is 12 × 16 + 16 = 208.
    EXPECT_EQ(brush.info->count, 12);
    EXPECT_EQ(brush.info->dataSize, 12 * 16 + 16);
}

// The reader needs only the bytes the header implies. Here 100 trailing bytes do not change the
// count.
TEST(PaintPayload, LongerPayloadIsAcceptedAndTheRestIgnored) {
    std::vector<uint8_t> frame = GoldenFramePayload(0, 10, 10, 2);
    frame.resize(frame.size() + 100, 0x55);
    const PaintPayloadReadResult result = ReadPaintPayload(kTavrinFramePaint, frame);
    ASSERT_TRUE(result.info);
    EXPECT_EQ(result.info->count, 2);
}

// Each row is a payload that a damaged or hostile file could decode to.
struct FaultRow {
    const char* name;
    int32_t kind;
    std::vector<uint8_t> payload;
    // The reader's error constant for this row, compared as text.
    const char* error;
};

// The payloads are built from golden bytes and then changed, so each row breaks exactly one rule.
// The fill row drops one of the 12 trailing bytes (175 of 176) and still counts as short samples,
// so the reader requires the full tail. The row with both brush sides at -1 and the row whose
// count is INT32_MIN show that every size field is checked for a negative value, not only the
// product.
std::vector<FaultRow> FaultRows() {
    std::vector<FaultRow> rows;
    rows.push_back({"empty", kTavrinFramePaint, {}, kPayloadErrorShortHeader});
    std::vector<uint8_t> cutHeader = GoldenFramePayload(0, 8, 8, 0);
    cutHeader.resize(19);
    rows.push_back({"frame_header_cut", kTavrinFramePaint, cutHeader, kPayloadErrorShortHeader});
    std::vector<uint8_t> countBeyond = GoldenFramePayload(0, 8, 8, 3);
    PatchInt32(countBeyond, 16, 4);
    rows.push_back({"frame_count_beyond_payload", kTavrinFramePaint, countBeyond, kPayloadErrorShortSamples});
    std::vector<uint8_t> noSpare = GoldenFillPayload(0, 8, 8, 3);
    noSpare.pop_back();
    rows.push_back({"fill_spare_bytes_cut", kTavrinFillPaint, noSpare, kPayloadErrorShortSamples});
    std::vector<uint8_t> negativeCount = GoldenFramePayload(0, 8, 8, 0);
    PatchInt32(negativeCount, 16, -1);
    rows.push_back({"frame_negative_count", kTavrinFramePaint, negativeCount, kPayloadErrorNegativeSize});
    std::vector<uint8_t> negativeWidth = GoldenFramePayload(0, 8, 8, 0);
    PatchInt32(negativeWidth, 8, -8);
    rows.push_back({"frame_negative_width", kTavrinFramePaint, negativeWidth, kPayloadErrorNegativeSize});
    std::vector<uint8_t> glimmetNegative = GoldenGlimmetPayload(0, 0);
    PatchInt32(glimmetNegative, 8, std::numeric_limits<int32_t>::min());
    rows.push_back(
        {"glimmet_negative_count", kTavrinGlimmetPaint, glimmetNegative, kPayloadErrorNegativeSize});
    std::vector<uint8_t> glimmetHuge = GoldenGlimmetPayload(0, 1);
    PatchInt32(glimmetHuge, 8, kInt32Max);
    // A count of INT32_MAX is reported as short samples, not as a size overflow.
    rows.push_back({"glimmet_count_int32_max", kTavrinGlimmetPaint, glimmetHuge, kPayloadErrorShortSamples});
    std::vector<uint8_t> brushHuge = GoldenBrushPayload(1, 1);
    PatchInt32(brushHuge, 4, 70000);
    PatchInt32(brushHuge, 8, 70000);
    rows.push_back({"brush_70000_by_70000", kTavrinBrush, brushHuge, kPayloadErrorShortSamples});
    std::vector<uint8_t> brushWraps = GoldenBrushPayload(0, 0);
    // This is still refused as short, so the reader does not take the pixel count modulo 2³².
    PatchInt32(brushWraps, 4, 65536);  // 65536² wraps to 0 in 32 bits
    PatchInt32(brushWraps, 8, 65536);
    rows.push_back({"brush_size_wraps_32_bits", kTavrinBrush, brushWraps, kPayloadErrorShortSamples});
    std::vector<uint8_t> brushNegative = GoldenBrushPayload(1, 1);
    PatchInt32(brushNegative, 4, -1);  // -1 × -1 = 1 pixel, which the payload holds
    PatchInt32(brushNegative, 8, -1);
    rows.push_back({"brush_both_sides_negative", kTavrinBrush, brushNegative, kPayloadErrorNegativeSize});
    rows.push_back({"unknown_kind", 7, GoldenFramePayload(0, 1, 1, 0), kPayloadErrorUnknownKind});
    return rows;
}

// Each row must be refused and must report its own reason, not just any error.
TEST(PaintPayload, DamagedPayloadsAreRefusedWithTheirReason) {
    for (const FaultRow& row : FaultRows()) {
        const PaintPayloadReadResult result = ReadPaintPayload(row.kind, row.payload);
        EXPECT_FALSE(result.info) << row.name;
        EXPECT_STREQ(result.error, row.error) << row.name;
    }
}

}  // namespace
}  // namespace tavrin
