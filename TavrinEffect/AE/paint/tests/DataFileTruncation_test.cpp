// Every prefix of a real data file of each kind, written by our own writer, must read as damaged or
// missing with a reason, never as paint and never past its bytes; every prefix of a decoded payload
// must be refused by the payload reader the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataFileCodec.h"
#include "DataFileIO.h"
#include "PaintPayload.h"
#include "PaintTestData.h"
#include "TavrinEntityTypes.h"

namespace tavrin {
namespace {

struct KindFile {
    const char* name;
    PaintPayloadInfo header;
    void (*fillElement)(void*, int32_t);
};

// A payload made the way an entity makes it: our header writer, then records written in place.
std::vector<uint8_t> EntityPayload(const KindFile& kind) {
    const PaintPayloadInfo& header = kind.header;
    const int64_t count = header.kind == kTavrinBrush ? int64_t(header.width) * header.height : header.count;
    std::vector<uint8_t> payload(size_t(*PaintDataSize(header.kind, count)) + 8, 0);
    EXPECT_TRUE(WritePaintPayloadHeader(header, payload));
    const PayloadLayout& layout = FindEntityKind(header.kind)->layout;
    for (int32_t i = 0; i < count; ++i)
        kind.fillElement(payload.data() + layout.elementsOffset + size_t(i) * size_t(layout.elementSize), i);
    return payload;
}

std::vector<uint8_t> EncodedFile(const std::vector<uint8_t>& payload) {
    HeapBytes image;
    EXPECT_TRUE(EncodeDataFile(payload, image));
    return {image.Bytes().begin(), image.Bytes().end()};
}

const KindFile kKinds[] = {
    {"frame", {kTavrinFramePaint, 1, 64, 48, 3}, testing::FillFrameSample},
    {"fill", {kTavrinFillPaint, 0, 32, 32, 2}, testing::FillFillSample},
    {"glimmet", {kTavrinGlimmetPaint, 1, 0, 0, 2}, testing::FillGlimmetSample},
    {"brush", {kTavrinBrush, 0, 3, 2, 0}, testing::FillBrushPixel},
};

TEST(DataFileTruncation, EveryPrefixOfEachKindsFileReadsAsDamaged) {
    testing::ScratchFolder folder;
    for (const KindFile& kind : kKinds) {
        const std::vector<uint8_t> payload = EntityPayload(kind);
        const std::vector<uint8_t> file = EncodedFile(payload);
        const std::string path = folder.File(std::string(kind.name) + ".tqf");
        for (size_t size = 0; size <= file.size(); ++size) {
            SCOPED_TRACE(std::string(kind.name) + " prefix " + std::to_string(size) + " of " +
                         std::to_string(file.size()));
            testing::WriteFileBytes(path, testing::Prefix(file, size));
            HeapBytes memory;
            const DataFileReadResult read = ReadDataFile(path, kind.header.kind, memory.Allocator());
            if (size == file.size()) {
                ASSERT_TRUE(read.info) << read.error;
                EXPECT_EQ(std::vector<uint8_t>(read.payload.begin(), read.payload.end()), payload);
                continue;
            }
            EXPECT_FALSE(read.info);
            EXPECT_TRUE(read.payload.empty());
            ASSERT_NE(read.error, nullptr);
            EXPECT_STRNE(read.error, "");
        }
    }
}

// The codec alone, in memory: a cut image never yields a payload, whoever gives the memory.
TEST(DataFileTruncation, EveryPrefixOfAnImageFailsToDecode) {
    for (const KindFile& kind : kKinds) {
        const std::vector<uint8_t> file = EncodedFile(EntityPayload(kind));
        for (size_t size = 0; size < file.size(); ++size) {
            const std::vector<uint8_t> cut = testing::Prefix(file, size);
            HeapBytes memory;
            EXPECT_FALSE(DecodeDataFile(cut, memory.Allocator())) << kind.name << " prefix " << size;
        }
    }
}

TEST(DataFileTruncation, EveryPrefixOfAPayloadIsRefusedWithAReason) {
    for (const KindFile& kind : kKinds) {
        const std::vector<uint8_t> payload = EntityPayload(kind);
        ASSERT_TRUE(ReadPaintPayload(kind.header.kind, payload).info) << kind.name;
        for (size_t size = 0; size < payload.size(); ++size) {
            const std::vector<uint8_t> cut = testing::Prefix(payload, size);
            const PaintPayloadReadResult read = ReadPaintPayload(kind.header.kind, cut);
            EXPECT_FALSE(read.info) << kind.name << " prefix " << size;
            EXPECT_NE(read.error, nullptr) << kind.name << " prefix " << size;
        }
    }
}

}  // namespace
}  // namespace tavrin
