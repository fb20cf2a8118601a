/*
 * Turns an effect instance's session state into the flat bytes stored after the sequence-data
 * header, and reads them back under bounds checks. WriteFlatSequenceData zero-fills everything
 * from the block offset to the end, then writes the block header, the payload fields, the gallery
 * with its brush records and the trailer, in that order. ReadFlatSequenceData takes the version
 * from the trailer and the block offset from the header's magic pair. It checks the block header,
 * reads the fixed payload, and then reads the records inside a span that stops at the trailer.
 * RestoreFlatSequenceState then moves what was read into a fresh block. ByteWriter and ByteReader
 * only keep a position and do unchecked little-endian access, so every caller checks the bounds
 * first.
 */
#include "FlatSequenceData.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace tavrin {

namespace {

// Sequence-data header: the magic pair that tells the current header layout from the older one.
constexpr int32_t kHeaderMagic = 426144;
// HasCurrentHeader needs both values, at offsets 0 and 12, to pick the current layout; otherwise
// the block is read at kFlatBlockOffsetOlder.
constexpr int32_t kHeaderValidity = 314159;
constexpr size_t kHeaderMagicOffset = 0;
constexpr size_t kHeaderValidityOffset = 12;

// The block header in front of the payload, as an arbitrary-data value's header.
constexpr int32_t kBlockVersion = 1;
constexpr int32_t kBlockRevision = 1;
constexpr int32_t kBlockKindTag = 31415926;
// These offsets follow the write order in WriteBlockHeader: six 4-byte fields reach 24, the uint64
// ends at 32, the size ends at 36, the two flag bytes sit at 36 and 37, a 2-byte gap reaches 40,
// and a uint64 ends at 48.
constexpr size_t kBlockStateUid = 24;
constexpr size_t kBlockPayloadSize = 32;
constexpr size_t kBlockInline = 36;
constexpr size_t kBlockHeaderBytes = 48;

// Payload: glimmet paint identifier, cache folder, counter, then the gallery block.
constexpr size_t kPayloadCacheFolder = 8;
// The 8-byte paint identifier plus the 1024-byte folder gives 1032.
constexpr size_t kPayloadCounter = kPayloadCacheFolder + kFlatCacheFolderBytes;  // 1032
constexpr size_t kPayloadGallery = kPayloadCounter + 4;                          // 1036
// The header is 8 + 8 + 4 * 4 + 4 = 36 bytes.
constexpr size_t kGalleryHeaderBytes = 36;  // stamp, selected brush, colour, count
constexpr size_t kPayloadFixedBytes = kPayloadGallery + kGalleryHeaderBytes;  // 1072
// Payload size as written: the fixed part, the records and 8 bytes that have always been counted.
constexpr size_t kPayloadSizeBase = 1080;
constexpr size_t kTrailerBytes = 4;

static_assert(kFlatBlockOffset + kBlockHeaderBytes == 234, "payload starts at 234");
static_assert(kFlatBlockOffset + kBlockHeaderBytes + kPayloadCounter == 1266);
static_assert(kFlatBlockOffset + kBlockHeaderBytes + kPayloadGallery == 1270);
static_assert(kFlatBlockOffset + kBlockHeaderBytes + kPayloadFixedBytes == 1306);
// The 16 bytes are the uid, source and kind; the final 4 are the name length.
static_assert(kBrushRecordBytes == 16 + kBrushSlotCount * kBrushBlockBytes + 4);
static_assert(kBrushRecordBytesV0 == 16 + kBrushSlotCount * kBrushValuesPerBlockV0 * 4 + 4);
// 186 + 6 + 1080 + 60 = 1332, which is also 234 + 1072 + 22 zero bytes + the 4-byte trailer.
static_assert(kFlatEmptySize == kFlatBlockOffset + 6 + kPayloadSizeBase + 60,
              "192-byte header region + payload size + 60");

// Little-endian stores and loads; the caller has checked the bounds.
class ByteWriter {
  public:
    ByteWriter(std::span<uint8_t> bytes, size_t pos) : m_bytes(bytes), m_pos(pos) {}

    // No bounds check here; WriteFlatSequenceData has already checked the handle size.
    void U8(uint8_t value) { m_bytes[m_pos++] = value; }
    void U32(uint32_t value) {
        for (int i = 0; i < 4; ++i) U8(uint8_t(value >> (8 * i)));
    }
    void U64(uint64_t value) {
        for (int i = 0; i < 8; ++i) U8(uint8_t(value >> (8 * i)));
    }
    void I32(int32_t value) { U32(std::bit_cast<uint32_t>(value)); }
    void F32(float value) { U32(std::bit_cast<uint32_t>(value)); }
    void Bytes(const void* data, size_t count) {
        // The count test keeps an empty name's pointer away from memcpy.
        if (count > 0) std::memcpy(m_bytes.data() + m_pos, data, count);
        m_pos += count;
    }
    // Skipped bytes keep their current value, which is zero only because WriteFlatSequenceData
    // fills the region with zeros first.
    void Skip(size_t count) { m_pos += count; }
    size_t Pos() const { return m_pos; }

  private:
    std::span<uint8_t> m_bytes;
    size_t m_pos;
};

class ByteReader {
  public:
    ByteReader(std::span<const uint8_t> bytes, size_t pos) : m_bytes(bytes), m_pos(pos) {}

    // The first test stops the subtraction from wrapping when the position has passed the end.
    bool CanRead(size_t count) const { return m_pos <= m_bytes.size() && m_bytes.size() - m_pos >= count; }
    uint8_t U8() { return m_bytes[m_pos++]; }
    uint32_t U32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t(U8()) << (8 * i);
        return value;
    }
    uint64_t U64() {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= uint64_t(U8()) << (8 * i);
        return value;
    }
    int32_t I32() { return std::bit_cast<int32_t>(U32()); }
    float F32() { return std::bit_cast<float>(U32()); }
    std::string Text(size_t count) {
        // Copies exactly `count` bytes, embedded zeros included.
        std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_pos), count);
        m_pos += count;
        return text;
    }
    void Skip(size_t count) { m_pos += count; }
    size_t Pos() const { return m_pos; }

  private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos;
};

// Unchecked read; callers check the size first.
int32_t LoadI32(std::span<const uint8_t> bytes, size_t pos) {
    return ByteReader(bytes, pos).I32();
}

// ---- writing ----

void WriteBlockHeader(ByteWriter& out, uint64_t stateUid, int32_t payloadSize) {
    out.I32(kBlockVersion);
    out.I32(kBlockRevision);
    out.I32(kBlockKindTag);
    // This field, the one after it and the gap are left as the zero fill has them.
    out.Skip(4);
    out.I32(0);
    out.Skip(4);
    out.U64(stateUid);
    out.I32(payloadSize);
    out.U8(1);  // payload inline
    out.U8(0);  // not shared on load
    out.Skip(2);
    out.U64(0);  // no shared payload
}

void WriteCacheFolder(ByteWriter& out, const std::string& folder) {
    // Keep room for the terminator; the rest of the field stays zero.
    const size_t kept = std::min(std::strlen(folder.c_str()), kFlatCacheFolderBytes - 1);
    out.Bytes(folder.data(), kept);
    out.Skip(kFlatCacheFolderBytes - kept);
}

void WriteBlock(ByteWriter& out, const BrushBlock& block) {
    // One 32-bit word per table row, in table order.
    for (const BrushValueRow& row : kBrushValueTable) out.U32(GetBrushWord(block, row.value));
}

void WriteBrushRecord(ByteWriter& out, const BrushParams& brush) {
    out.U64(brush.uid);
    out.I32(brush.source);
    out.I32(brush.kind);
    for (const BrushBlock& block : brush.blocks) WriteBlock(out, block);
    // FlatBrushRecordsSize counts these same name bytes.
    out.I32(int32_t(brush.name.size()));
    out.Bytes(brush.name.data(), brush.name.size());
}

void WriteGallery(ByteWriter& out, const GalleryData& gallery) {
    out.U64(gallery.galleryStamp);
    out.U64(gallery.selectedBrushUID);
    out.F32(gallery.brushColor.red);
    out.F32(gallery.brushColor.green);
    out.F32(gallery.brushColor.blue);
    out.F32(gallery.brushColor.alpha);
    out.I32(int32_t(gallery.brushParams.size()));
    // The map's order is ascending identifier order. The key is the identifier written, so a
    // record whose own uid drifted from its key still comes back under the same key.
    for (const auto& [uid, brush] : gallery.brushParams) {
        // The copy lets the uid be replaced without changing the gallery.
        BrushParams stored = brush;
        stored.uid = uid;
        WriteBrushRecord(out, stored);
    }
}

// ---- reading ----

std::string At(size_t pos) {
    return " at byte " + std::to_string(pos);
}

void ReadBlockWords(ByteReader& in, BrushBlock& block, int32_t words) {
    // Words go to value indices 0 to words-1. A version-0 record fills 8 values per block, and the
    // other values keep whatever the fresh BrushParams holds.
    for (int32_t i = 0; i < words; ++i) SetBrushWord(block, BrushValue(i), in.U32());
}

// One brush record; false with `error` set when it does not fit.
bool ReadBrushRecord(ByteReader& in, int32_t version, BrushParams& brush, std::string& error) {
    const size_t start = in.Pos();
    // Any nonzero version counts as the current layout.
    const bool current = version != 0;
    const size_t fixedBytes = current ? kBrushRecordBytes : kBrushRecordBytesV0;
    // Checking the whole fixed part once keeps the unchecked loads below inside the span.
    if (!in.CanRead(fixedBytes)) {
        error = "brush record cut short" + At(start);
        return false;
    }
    brush.uid = in.U64();
    brush.source = in.I32();
    brush.kind = in.I32();
    for (BrushBlock& block : brush.blocks) {
        ReadBlockWords(in, block, current ? kBrushValueCount : kBrushValuesPerBlockV0);
    }
    const int32_t nameLength = in.I32();
    // The sign is tested before the cast; otherwise a negative length would become a huge size.
    if (nameLength < 0 || !in.CanRead(size_t(nameLength))) {
        error = "brush name length " + std::to_string(nameLength) + " does not fit" + At(in.Pos() - 4);
        return false;
    }
    brush.name = in.Text(size_t(nameLength));
    return true;
}

// These loads are unchecked; CheckBlockHeader has already made sure the fixed payload lies inside
// the handle.
void ReadGallery(ByteReader& in, FlatSequenceContents& contents) {
    contents.galleryStamp = in.U64();
    contents.selectedBrushUID = in.U64();
    contents.brushColor.red = in.F32();
    contents.brushColor.green = in.F32();
    contents.brushColor.blue = in.F32();
    contents.brushColor.alpha = in.F32();
    contents.storedCount = in.I32();
}

void ReadBrushRecords(ByteReader& in, FlatSequenceContents& contents, std::string& error) {
    // A negative count reads no records and leaves brushes empty.
    if (contents.storedCount < 0) {
        error = "negative brush count " + std::to_string(contents.storedCount) + At(in.Pos() - 4);
        return;
    }
    // Records are appended one by one: a damaged count never sizes an allocation.
    for (int32_t i = 0; i < contents.storedCount; ++i) {
        BrushParams brush;
        if (!ReadBrushRecord(in, contents.version, brush, error)) {
            // For example, a failure on the third of five records ends with "(record 2 of 5)".
            error += " (record " + std::to_string(i) + " of " + std::to_string(contents.storedCount) + ")";
            return;
        }
        contents.brushes.push_back(std::move(brush));
    }
}

void ReadPayload(ByteReader& in, FlatSequenceContents& contents) {
    contents.glimmetPaintUID = in.U64();
    std::string folder = in.Text(kFlatCacheFolderBytes);
    // After this, c_str() ends the folder at its first zero byte, so it can never run past the
    // 1024-byte field.
    folder.back() = '\0';  // a stored folder without a terminator ends at the field's last byte
    contents.cacheFolder = folder.c_str();
    contents.changeCounter = in.I32();
    ReadGallery(in, contents);
    // This is reached only when CheckBlockHeader returned a nonzero size, that is, when the fixed
    // part lies fully in the handle.
    contents.hasPayload = true;
}

bool HasTrailer(std::span<const uint8_t> handle) {
    // Only "DBX" is compared; the fourth byte carries the version digit.
    return handle.size() >= kTrailerBytes &&
           std::memcmp(handle.data() + handle.size() - kTrailerBytes, kFlatTrailer, 3) == 0;
}

// Data without a trailer are of version 0.
int32_t VersionOf(std::span<const uint8_t> handle) {
    // A trailer ending in '1' gives version 1. A non-digit byte gives whatever the subtraction
    // yields.
    return HasTrailer(handle) ? int32_t(handle.back()) - '0' : 0;
}

bool HasCurrentHeader(std::span<const uint8_t> handle) {
    // Both loads need 16 bytes.
    return handle.size() >= kHeaderValidityOffset + 4 &&
           LoadI32(handle, kHeaderMagicOffset) == kHeaderMagic &&
           LoadI32(handle, kHeaderValidityOffset) == kHeaderValidity;
}

// Checks the block header; returns the stored payload size, 0 when there is nothing to read (with
// `error` set when that is because of damage).
int32_t CheckBlockHeader(std::span<const uint8_t> handle, size_t block, std::string& error) {
    if (block + kBlockHeaderBytes > handle.size()) {
        error = "flat data of " + std::to_string(handle.size()) + " bytes end inside the block header";
        return 0;
    }
    const int32_t payloadSize = LoadI32(handle, block + kBlockPayloadSize);
    // A zero payload size returns with no error, so the handle counts as holding nothing.
    if (payloadSize == 0) return 0;
    if (handle[block + kBlockInline] == 0) {
        error = "payload not inline" + At(block + kBlockInline) + ": refused";
        return 0;
    }
    // The fixed part must fit whatever the stored size says, because the reads below go by the
    // layout.
    if (block + kBlockHeaderBytes + kPayloadFixedBytes > handle.size()) {
        error = "flat data of " + std::to_string(handle.size()) + " bytes end inside the payload";
        return 0;
    }
    return payloadSize;
}

// The stored payload size is not needed to read, only checked: a wrong one is reported, and what
// the handle holds is still read within its bounds.
void CheckPayloadSize(int32_t payloadSize, size_t available, std::string& error) {
    // Reported only; ReadFlatSequenceData keeps reading within the handle.
    if (payloadSize < 0 || size_t(payloadSize) > available || size_t(payloadSize) < kPayloadFixedBytes) {
        error = "payload size " + std::to_string(payloadSize) + " does not fit the " +
                std::to_string(available) + " bytes after the block header";
    }
}

}  // namespace

size_t FlatBrushRecordsSize(const GalleryData& gallery) {
    size_t total = 0;
    // Sums the same bytes that WriteBrushRecord writes: 548 plus the name, per record.
    for (const auto& entry : gallery.brushParams) total += kBrushRecordBytes + entry.second.name.size();
    return total;
}

size_t FlatSequenceDataSize(const FlatSequenceState& state) {
    return kFlatEmptySize + FlatBrushRecordsSize(state.gallery);
}

bool WriteFlatSequenceData(std::span<uint8_t> handle, const FlatSequenceState& state) {
    const size_t recordBytes = FlatBrushRecordsSize(state.gallery);
    // Caps L so that 1080 + L still fits the int32 payload size.
    constexpr size_t kMaxRecordBytes = size_t(std::numeric_limits<int32_t>::max()) - kPayloadSizeBase;
    // This check comes before any byte is touched, so a false result leaves the handle unchanged.
    if (recordBytes > kMaxRecordBytes || handle.size() < kFlatEmptySize + recordBytes) return false;

    // Bytes 0 to 185 belong to the header and are not touched; every gap and the 22 tail bytes end
    // up zero.
    std::fill(handle.begin() + kFlatBlockOffset, handle.end(), uint8_t(0));
    ByteWriter out(handle, kFlatBlockOffset);
    WriteBlockHeader(out, state.stateUID, int32_t(kPayloadSizeBase + recordBytes));
    out.U64(state.glimmetPaintUID);
    WriteCacheFolder(out, state.cacheFolder);
    out.I32(state.changeCounter);
    WriteGallery(out, state.gallery);
    // The trailer always takes the handle's last four bytes, without the NUL. If the handle is
    // larger than needed, the bytes between the records and the trailer stay zero.
    std::memcpy(handle.data() + handle.size() - kTrailerBytes, kFlatTrailer, kTrailerBytes);
    return true;
}

FlatSequenceReadResult ReadFlatSequenceData(std::span<const uint8_t> handle) {
    FlatSequenceReadResult result;
    FlatSequenceContents& contents = result.contents;
    contents.version = VersionOf(handle);
    contents.olderHeader = !HasCurrentHeader(handle);
    // A handle that fails the magic-pair check, including one too short for it, is read at 170.
    const size_t block = contents.olderHeader ? kFlatBlockOffsetOlder : kFlatBlockOffset;
    const int32_t payloadSize = CheckBlockHeader(handle, block, result.error);
    // A zero here means either empty data or an error in result.error; in both cases hasPayload
    // stays false.
    if (payloadSize == 0) return result;
    // The error is kept, but reading goes on.
    CheckPayloadSize(payloadSize, handle.size() - block - kBlockHeaderBytes, result.error);

    // CheckBlockHeader has already placed block + 48 inside the handle.
    contents.stateUID = ByteReader(handle, block + kBlockStateUid).U64();
    ByteReader in(handle, block + kBlockHeaderBytes);
    ReadPayload(in, contents);
    // Records may run to the trailer; without one, to the end of the handle.
    const size_t end = handle.size() - (HasTrailer(handle) ? kTrailerBytes : 0);
    // The max keeps the span from ending before the reader's position. If the trailer overlaps the
    // fixed payload, the records span is empty, and any nonzero count fails at its first record.
    ByteReader records(handle.first(std::max(end, in.Pos())), in.Pos());
    std::string recordError;
    ReadBrushRecords(records, contents, recordError);
    // The payload-size error wins over a record error; when both occur, only the size error is
    // reported.
    if (result.error.empty()) result.error = recordError;
    return result;
}

void RestoreFlatSequenceState(const FlatSequenceContents& contents, FlatSequenceState& block) {
    if (!contents.hasPayload) return;
    block.cacheFolder = contents.cacheFolder;
    // When the identifiers match, only the cache folder is taken from the contents.
    if (contents.stateUID != block.stateUID) {
        block.changeCounter = contents.changeCounter;
        GalleryData& gallery = block.gallery;
        gallery.galleryStamp = contents.galleryStamp;
        gallery.selectedBrushUID = contents.selectedBrushUID;
        gallery.brushColor = contents.brushColor;
        // Records with the same uid are replaced, and the block's other records are kept.
        for (const BrushParams& brush : contents.brushes)
            gallery.brushParams.insert_or_assign(brush.uid, brush);
    }
    // Reached whenever a payload was read, whether or not the identifiers matched.
    block.stateUID = 0;
    block.glimmetPaintUID = 0;
}

}  // namespace tavrin
