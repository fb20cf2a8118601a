#include "FlatSequenceReplay.h"

namespace tavrin {

namespace {

void PutI32(std::vector<uint8_t>& bytes, size_t pos, int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[pos + i] = uint8_t(uint32_t(value) >> (8 * i));
}

size_t RecordBytesRead(const FlatSequenceContents& contents) {
    const size_t recordBytes = contents.version != 0 ? kBrushRecordBytes : kBrushRecordBytesV0;
    size_t used = 0;
    for (const BrushParams& brush : contents.brushes) used += recordBytes + brush.name.size();
    return used;
}

// What was restored must survive our own writer and reader unchanged, byte for byte (brush values
// hold floats, which may be NaN: the records are compared as stored, not by value).
bool RoundTrips(const FlatSequenceState& block) {
    const std::vector<uint8_t> handle = FlatHandleWithHeader(block);
    const FlatSequenceReadResult again = ReadFlatSequenceData(handle);
    FlatSequenceState restored;
    restored.stateUID = 1;  // differs from the block's (0 once restored): the gallery is taken over
    RestoreFlatSequenceState(again.contents, restored);
    return again.Ok() && !handle.empty() && FlatHandleWithHeader(restored) == handle;
}

}  // namespace

std::vector<uint8_t> FlatHandleWithHeader(const FlatSequenceState& state) {
    std::vector<uint8_t> bytes(FlatSequenceDataSize(state), 0);
    PutI32(bytes, 0, 426144);
    PutI32(bytes, 12, 314159);
    if (!WriteFlatSequenceData(bytes, state)) bytes.clear();
    return bytes;
}

bool ReplayFlatSequenceInput(std::span<const uint8_t> input) {
    const FlatSequenceReadResult read = ReadFlatSequenceData(input);
    const FlatSequenceContents& contents = read.contents;
    if (!contents.hasPayload) return contents.brushes.empty() && contents.cacheFolder.empty();
    if (kFlatBlockOffsetOlder + 48 + 1072 + RecordBytesRead(contents) > input.size()) return false;
    if (contents.cacheFolder.size() >= kFlatCacheFolderBytes) return false;
    FlatSequenceState block;
    block.stateUID = contents.stateUID + 1;  // a fresh block: the stored gallery is taken over
    RestoreFlatSequenceState(contents, block);
    return RoundTrips(block);
}

}  // namespace tavrin
