// Flattened sequence data: golden bytes of the writer, round trips, the older forms a project may
// hold, and damaged data that must neither crash nor read out of bounds (run under ASan).
#include "FlatSequenceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tavrin {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kHeaderFill = 0xAB;  // stands for header bytes the writer must not touch

// Little-endian helpers of the tests' own, so that golden images do not lean on the writer.
void PutU32(Bytes& bytes, size_t pos, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[pos + i] = uint8_t(value >> (8 * i));
}
void PutI32(Bytes& bytes, size_t pos, int32_t value) {
    PutU32(bytes, pos, std::bit_cast<uint32_t>(value));
}
void PutU64(Bytes& bytes, size_t pos, uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[pos + i] = uint8_t(value >> (8 * i));
}
void PutF32(Bytes& bytes, size_t pos, float value) {
    PutU32(bytes, pos, std::bit_cast<uint32_t>(value));
}
void PutText(Bytes& bytes, size_t pos, const std::string& text) {
    std::memcpy(bytes.data() + pos, text.data(), text.size());
}
int32_t GetI32(const Bytes& bytes, size_t pos) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(bytes[pos + i]) << (8 * i);
    return std::bit_cast<int32_t>(value);
}

// A handle as the header code leaves it: the magic pair, the rest of the header filled.
Bytes HeaderedHandle(size_t size) {
    Bytes bytes(size, 0xEE);  // stale bytes the writer must overwrite
    std::fill(bytes.begin(), bytes.begin() + std::min(size, kFlatBlockOffset), kHeaderFill);
    PutI32(bytes, 0, 426144);
    PutI32(bytes, 12, 314159);
    return bytes;
}

FlatSequenceState SampleState() {
    FlatSequenceState state;
    state.stateUID = 0x1122334455667788ull;
    state.glimmetPaintUID = 0x0102030405060708ull;
    state.cacheFolder = "/cache/Daubrix";
    state.changeCounter = 77;
    state.gallery.galleryStamp = 0xA1A2A3A4A5A6A7A8ull;
    state.gallery.selectedBrushUID = 900;
    state.gallery.brushColor = {0.25f, 0.5f, 0.75f, 1.0f};
    return state;
}

Bytes Flatten(const FlatSequenceState& state, size_t extra = 0) {
    Bytes bytes = HeaderedHandle(FlatSequenceDataSize(state) + extra);
    EXPECT_TRUE(WriteFlatSequenceData(bytes, state));
    return bytes;
}

// The image the writer must produce for SampleState without brushes, built field by field.
Bytes GoldenEmpty() {
    const FlatSequenceState state = SampleState();
    Bytes golden(1332, 0);
    std::fill(golden.begin(), golden.begin() + 186, kHeaderFill);
    PutI32(golden, 0, 426144);
    PutI32(golden, 12, 314159);
    PutI32(golden, 186, 1);
    PutI32(golden, 190, 1);
    PutI32(golden, 194, 31415926);
    PutU64(golden, 210, state.stateUID);
    PutI32(golden, 218, 1080);
    golden[222] = 1;
    PutU64(golden, 234, state.glimmetPaintUID);
    PutText(golden, 242, state.cacheFolder);
    PutI32(golden, 1266, 77);
    PutU64(golden, 1270, state.gallery.galleryStamp);
    PutU64(golden, 1278, 900);
    PutF32(golden, 1286, 0.25f);
    PutF32(golden, 1290, 0.5f);
    PutF32(golden, 1294, 0.75f);
    PutF32(golden, 1298, 1.0f);
    PutI32(golden, 1302, 0);
    PutText(golden, 1328, "DBX1");
    return golden;
}

void ExpectSameBytes(const Bytes& actual, const Bytes& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        ASSERT_EQ(int(actual[i]), int(expected[i])) << "first difference at byte " << i;
    }
}

TEST(FlatSequenceWriter, NoBrushesGiveTheGolden1332Bytes) {
    const FlatSequenceState state = SampleState();
    EXPECT_EQ(FlatSequenceDataSize(state), 1332u);
    ExpectSameBytes(Flatten(state), GoldenEmpty());
}

// A record whose every value differs from its neighbours, so a swapped or shifted word shows.
BrushParams DistinctBrush(uint64_t uid, int32_t seed, const std::string& name) {
    BrushParams brush;
    brush.uid = uid;
    brush.source = seed + 1;
    brush.kind = seed + 2;
    brush.name = name;
    for (int32_t slot = 0; slot < kBrushSlotCount; ++slot) {
        for (const BrushValueRow& row : kBrushValueTable) {
            const double number = seed * 1000 + slot * 100 + int32_t(row.value) + 0.5;
            SetBrushValue(brush.blocks[slot], row.value, number);
        }
    }
    return brush;
}

void PutGoldenRecord(Bytes& golden, size_t pos, const BrushParams& brush) {
    PutU64(golden, pos, brush.uid);
    PutI32(golden, pos + 8, brush.source);
    PutI32(golden, pos + 12, brush.kind);
    for (int32_t slot = 0; slot < kBrushSlotCount; ++slot) {
        for (const BrushValueRow& row : kBrushValueTable) {
            PutU32(golden, pos + 16 + 176 * slot + 4 * int32_t(row.value),
                   GetBrushWord(brush.blocks[slot], row.value));
        }
    }
    PutI32(golden, pos + 544, int32_t(brush.name.size()));
    PutText(golden, pos + 548, brush.name);
}

TEST(FlatSequenceWriter, TwoBrushesGoInIdentifierOrder) {
    FlatSequenceState state = SampleState();
    const BrushParams late = DistinctBrush(900, 2, "zebra.png");
    const BrushParams early = DistinctBrush(7, 1, "ab");
    state.gallery.brushParams[900] = late;
    state.gallery.brushParams[7] = early;
    const size_t recordBytes = 548 + 2 + 548 + 9;

    Bytes golden = GoldenEmpty();
    golden.insert(golden.begin() + 1306, recordBytes, 0);
    PutI32(golden, 218, int32_t(1080 + recordBytes));
    PutI32(golden, 1302, 2);
    PutGoldenRecord(golden, 1306, early);
    PutGoldenRecord(golden, 1306 + 550, late);
    ExpectSameBytes(Flatten(state), golden);
    EXPECT_EQ(GetI32(golden, 1306 + 16), std::bit_cast<int32_t>(1000.5f));  // size of block 0
}

// The host may hand out a larger handle: the trailer still ends it and the gap stays zero.
TEST(FlatSequenceWriter, TrailerEndsALargerHandle) {
    const Bytes bytes = Flatten(SampleState(), 10);
    ASSERT_EQ(bytes.size(), 1342u);
    EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "DBX1");
    for (size_t i = 1306; i < 1338; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(FlatSequenceWriter, RefusesAHandleTooSmallAndWritesNothing) {
    FlatSequenceState state = SampleState();
    state.gallery.brushParams[1] = DistinctBrush(1, 0, "x");
    Bytes bytes = HeaderedHandle(FlatSequenceDataSize(state) - 1);
    const Bytes before = bytes;
    EXPECT_FALSE(WriteFlatSequenceData(bytes, state));
    EXPECT_EQ(bytes, before);
}

// The cache folder field always holds a terminator, and nothing after the path but zeros.
TEST(FlatSequenceWriter, CacheFolderIsCutToKeepItsTerminator) {
    FlatSequenceState state = SampleState();
    state.cacheFolder = std::string(2000, 'p');
    const Bytes bytes = Flatten(state);
    EXPECT_EQ(bytes[242 + 1022], 'p');
    EXPECT_EQ(bytes[242 + 1023], 0);
    EXPECT_EQ(ReadFlatSequenceData(bytes).contents.cacheFolder, std::string(1023, 'p'));
}

// A record created through the map under a key but never given its uid must come back under
// that key, not under 0.
TEST(FlatSequenceWriter, RecordsAreStoredUnderTheirMapKey) {
    FlatSequenceState state = SampleState();
    state.gallery.brushParams[555].blocks[0].size = 12;
    const FlatSequenceReadResult read = ReadFlatSequenceData(Flatten(state));
    ASSERT_TRUE(read.Ok()) << read.error;
    ASSERT_EQ(read.contents.brushes.size(), 1u);
    EXPECT_EQ(read.contents.brushes[0].uid, 555u);
    EXPECT_EQ(read.contents.brushes[0].blocks[0].size, 12.0f);
}

FlatSequenceState ThreeBrushState() {
    FlatSequenceState state = SampleState();
    state.gallery.brushParams[3] = DistinctBrush(3, 1, "");
    state.gallery.brushParams[0xFFFFFFFFFFFFFFFFull] =
        DistinctBrush(0xFFFFFFFFFFFFFFFFull, 2, "brushes/chalk.png");
    state.gallery.brushParams[1ull << 40] = DistinctBrush(1ull << 40, 3, std::string("nul\0inside", 10));
    return state;
}

TEST(FlatSequenceRoundTrip, ThreeBrushesWithEveryFieldDistinctComeBackUnchanged) {
    const FlatSequenceState state = ThreeBrushState();
    const FlatSequenceReadResult read = ReadFlatSequenceData(Flatten(state));
    ASSERT_TRUE(read.Ok()) << read.error;
    EXPECT_EQ(read.contents.version, 1);
    EXPECT_FALSE(read.contents.olderHeader);
    EXPECT_EQ(read.contents.glimmetPaintUID, state.glimmetPaintUID);

    FlatSequenceState fresh;
    fresh.gallery.brushParams[3].name = "replaced by the stored record";
    fresh.gallery.brushParams[8].name = "kept";
    RestoreFlatSequenceState(read.contents, fresh);
    EXPECT_EQ(fresh.cacheFolder, state.cacheFolder);
    EXPECT_EQ(fresh.changeCounter, state.changeCounter);
    EXPECT_EQ(fresh.gallery.galleryStamp, state.gallery.galleryStamp);
    EXPECT_EQ(fresh.gallery.selectedBrushUID, state.gallery.selectedBrushUID);
    EXPECT_EQ(fresh.gallery.brushColor, state.gallery.brushColor);
    EXPECT_EQ(fresh.gallery.brushParams.size(), 4u);
    EXPECT_EQ(fresh.gallery.brushParams.at(8).name, "kept");
    fresh.gallery.brushParams.erase(8);
    EXPECT_EQ(fresh.gallery.brushParams, state.gallery.brushParams);
    // The state parameter supplies both identifiers again.
    EXPECT_EQ(fresh.stateUID, 0u);
    EXPECT_EQ(fresh.glimmetPaintUID, 0u);
}

// A block already at the stored state keeps its brushes and counter; only the folder is taken.
TEST(FlatSequenceRoundTrip, SameStateRestoresTheFolderOnly) {
    const FlatSequenceState state = ThreeBrushState();
    FlatSequenceState fresh;
    fresh.stateUID = state.stateUID;
    fresh.glimmetPaintUID = 5;
    fresh.changeCounter = -4;
    RestoreFlatSequenceState(ReadFlatSequenceData(Flatten(state)).contents, fresh);
    EXPECT_EQ(fresh.cacheFolder, state.cacheFolder);
    EXPECT_EQ(fresh.changeCounter, -4);
    EXPECT_TRUE(fresh.gallery.brushParams.empty());
    EXPECT_EQ(fresh.gallery, GalleryData{});
    EXPECT_EQ(fresh.stateUID, 0u);
    EXPECT_EQ(fresh.glimmetPaintUID, 0u);
}

// ---- older forms ----

// Version-0 data: no trailer, 116-byte records holding the first 8 values of each block.
Bytes VersionZeroImage(const BrushParams& brush, const char* tail) {
    Bytes bytes = HeaderedHandle(1306 + 116 + brush.name.size() + 26);
    std::fill(bytes.begin() + kFlatBlockOffset, bytes.end(), uint8_t(0));
    PutI32(bytes, 218, int32_t(1080 + 116 + brush.name.size()));
    bytes[222] = 1;
    PutU64(bytes, 210, 99);
    PutText(bytes, 242, "/old");
    PutI32(bytes, 1266, 5);
    PutU64(bytes, 1278, brush.uid);
    PutI32(bytes, 1302, 1);
    const size_t record = 1306;
    PutU64(bytes, record, brush.uid);
    PutI32(bytes, record + 8, brush.source);
    PutI32(bytes, record + 12, brush.kind);
    for (int32_t slot = 0; slot < kBrushSlotCount; ++slot) {
        for (int32_t i = 0; i < 8; ++i) {
            PutU32(bytes, record + 16 + 32 * slot + 4 * i, GetBrushWord(brush.blocks[slot], BrushValue(i)));
        }
    }
    PutI32(bytes, record + 112, int32_t(brush.name.size()));
    PutText(bytes, record + 116, brush.name);
    PutText(bytes, bytes.size() - 4, tail);
    return bytes;
}

// What a version-0 record restores: its 8 stored values a block, defaults for the rest.
BrushParams VersionZeroExpectation(const BrushParams& brush) {
    BrushParams expected;
    expected.uid = brush.uid;
    expected.source = brush.source;
    expected.kind = brush.kind;
    expected.name = brush.name;
    for (int32_t slot = 0; slot < kBrushSlotCount; ++slot) {
        for (int32_t i = 0; i < 8; ++i) {
            SetBrushWord(expected.blocks[slot], BrushValue(i),
                         GetBrushWord(brush.blocks[slot], BrushValue(i)));
        }
    }
    return expected;
}

TEST(FlatSequenceOlderForms, VersionZeroRecordsFillTheFirstEightValuesOfEachBlock) {
    const BrushParams brush = DistinctBrush(31, 4, "old brush");
    for (const char* tail : {"\0\0\0\0", "DBX0"}) {
        const FlatSequenceReadResult read = ReadFlatSequenceData(VersionZeroImage(brush, tail));
        ASSERT_TRUE(read.Ok()) << tail << ": " << read.error;
        EXPECT_EQ(read.contents.version, 0);
        ASSERT_EQ(read.contents.brushes.size(), 1u) << tail;
        const BrushParams& got = read.contents.brushes[0];
        EXPECT_EQ(got, VersionZeroExpectation(brush)) << tail;
        EXPECT_EQ(got.blocks[2].alpha, brush.blocks[2].alpha);  // value 7: stored
        EXPECT_EQ(got.blocks[2].flipX, 0);                      // value 8: default
        EXPECT_EQ(got.blocks[1].sizeFade, 10);
        EXPECT_EQ(read.contents.cacheFolder, "/old");
        EXPECT_EQ(read.contents.changeCounter, 5);
    }
}

// The older header is 16 bytes shorter: the same data sit 16 bytes earlier.
Bytes WithOlderHeader(Bytes bytes) {
    bytes.erase(bytes.begin(), bytes.begin() + 16);
    return bytes;
}

TEST(FlatSequenceOlderForms, HeaderWithoutTheMagicPairIsRead16BytesEarlier) {
    const FlatSequenceState state = ThreeBrushState();
    const Bytes current = Flatten(state);
    const FlatSequenceReadResult expected = ReadFlatSequenceData(current);
    const FlatSequenceReadResult read = ReadFlatSequenceData(WithOlderHeader(current));
    ASSERT_TRUE(read.Ok()) << read.error;
    EXPECT_TRUE(read.contents.olderHeader);
    EXPECT_EQ(read.contents.version, 1);
    EXPECT_EQ(read.contents.stateUID, state.stateUID);
    EXPECT_EQ(read.contents.cacheFolder, state.cacheFolder);
    EXPECT_EQ(read.contents.brushes, expected.contents.brushes);

    const BrushParams brush = DistinctBrush(31, 4, "old brush");
    const FlatSequenceReadResult both =
        ReadFlatSequenceData(WithOlderHeader(VersionZeroImage(brush, "\0\0\0\0")));
    ASSERT_TRUE(both.Ok()) << both.error;
    EXPECT_TRUE(both.contents.olderHeader);
    ASSERT_EQ(both.contents.brushes.size(), 1u);
    EXPECT_EQ(both.contents.brushes[0], VersionZeroExpectation(brush));
}

TEST(FlatSequenceOlderForms, PayloadSizeZeroRestoresAndClearsNothing) {
    Bytes bytes = Flatten(ThreeBrushState());
    PutI32(bytes, 218, 0);
    const FlatSequenceReadResult read = ReadFlatSequenceData(bytes);
    EXPECT_TRUE(read.Ok()) << read.error;
    EXPECT_FALSE(read.contents.hasPayload);
    FlatSequenceState fresh;
    fresh.stateUID = 3;
    fresh.cacheFolder = "/keep";
    RestoreFlatSequenceState(read.contents, fresh);
    EXPECT_EQ(fresh.stateUID, 3u);
    EXPECT_EQ(fresh.cacheFolder, "/keep");
}

// ---- damaged data ----

struct Damage {
    const char* name;
    void (*apply)(Bytes&);
    bool payloadKept;    // cache folder and gallery header still read
    size_t recordsKept;  // complete records still read
};

// Offsets into a flattened ThreeBrushState: records sorted 3, 2^40, 2^64-1.
constexpr size_t kFirstRecord = 1306;
constexpr size_t kSecondRecord = kFirstRecord + 548;

const Damage kDamages[] = {
    // A count no handle can hold must not size an allocation or read past the end.
    {"count 2^31-1", [](Bytes& b) { PutI32(b, 1302, std::numeric_limits<int32_t>::max()); }, true, 3},
    {"negative count", [](Bytes& b) { PutI32(b, 1302, -1); }, true, 0},
    {"name length -1", [](Bytes& b) { PutI32(b, kSecondRecord + 544, -1); }, true, 1},
    {"name length past the end", [](Bytes& b) { PutI32(b, kSecondRecord + 544, int32_t(b.size())); }, true,
     1},
    {"name length int32 max",
     [](Bytes& b) { PutI32(b, kFirstRecord + 544, std::numeric_limits<int32_t>::max()); }, true, 0},
    // The shared-payload word of a stored value is an old address: never follow it.
    {"payload not inline", [](Bytes& b) { b[222] = 0; }, false, 0},
    // A wrong payload size is reported; the records are still read within the handle.
    {"negative payload size", [](Bytes& b) { PutI32(b, 218, -8); }, true, 3},
    {"payload size past the end", [](Bytes& b) { PutI32(b, 218, int32_t(b.size())); }, true, 3},
    {"payload smaller than its fixed part", [](Bytes& b) { PutI32(b, 218, 1071); }, true, 3},
    {"handle cut inside the block header", [](Bytes& b) { b.resize(200); }, false, 0},
    {"handle cut inside the cache folder", [](Bytes& b) { b.resize(900); }, false, 0},
    {"records cut short before the trailer",
     [](Bytes& b) { b.erase(b.begin() + kSecondRecord + 100, b.end() - 4); }, true, 1},
};

TEST(FlatSequenceDamage, ReadsWhatIsSoundAndReportsTheRest) {
    for (const Damage& damage : kDamages) {
        Bytes bytes = Flatten(ThreeBrushState());
        damage.apply(bytes);
        // An exact-size copy so that ASan sees any read past the handle.
        const std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        const FlatSequenceReadResult read = ReadFlatSequenceData(exact);
        EXPECT_FALSE(read.Ok()) << damage.name;
        EXPECT_EQ(read.contents.hasPayload, damage.payloadKept) << damage.name << ": " << read.error;
        EXPECT_EQ(read.contents.brushes.size(), damage.recordsKept) << damage.name << ": " << read.error;
        if (damage.payloadKept) {
            EXPECT_EQ(read.contents.cacheFolder, "/cache/Daubrix") << damage.name;
        }
    }
}

TEST(FlatSequenceDamage, TinyHandlesGiveAnErrorAndNothingElse) {
    for (size_t size : {0, 1, 3, 4, 15, 16, 169, 217}) {
        const Bytes bytes = size >= 16 ? HeaderedHandle(size) : Bytes(size, 0x44);
        const FlatSequenceReadResult read = ReadFlatSequenceData(bytes);
        EXPECT_FALSE(read.Ok()) << size;
        EXPECT_FALSE(read.contents.hasPayload) << size;
    }
}

// Every prefix of a valid image: the reader must stay inside the bytes whatever it concludes.
TEST(FlatSequenceDamage, EveryTruncationStaysInBounds) {
    const Bytes whole = Flatten(ThreeBrushState());
    for (size_t size = 0; size < whole.size(); ++size) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + size);
        const FlatSequenceReadResult read = ReadFlatSequenceData(cut);
        const size_t recordBytes = read.contents.version != 0 ? kBrushRecordBytes : kBrushRecordBytesV0;
        size_t used = 0;
        for (const BrushParams& brush : read.contents.brushes) used += recordBytes + brush.name.size();
        if (read.contents.hasPayload) {
            EXPECT_LE(kFirstRecord + used, size) << size;
        } else {
            EXPECT_TRUE(read.contents.brushes.empty()) << size;
        }
    }
}

TEST(FlatSequenceDamage, CacheFolderWithoutTerminatorEndsAtTheFieldsLastByte) {
    Bytes bytes = Flatten(SampleState());
    std::fill(bytes.begin() + 242, bytes.begin() + 242 + 1024, uint8_t('q'));
    const FlatSequenceReadResult read = ReadFlatSequenceData(bytes);
    ASSERT_TRUE(read.Ok()) << read.error;
    EXPECT_EQ(read.contents.cacheFolder, std::string(1023, 'q'));
}

}  // namespace
}  // namespace tavrin
