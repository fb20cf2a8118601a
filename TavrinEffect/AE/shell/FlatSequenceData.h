// The flattened sequence data: the byte layout that a project stores for one effect instance
// after the sequence-data header. A pure writer and a bounds-checked reader over byte spans; the
// glue that makes, sizes and disposes of the host handle, and that writes the header bytes, sits
// around them.
//
// Layout (little-endian), offsets from the start of the handle, current header layout:
//   0     186 bytes  sequence-data header fields (written by the header code, not here)
//   186   48 bytes   block header: version 1, revision 1, kind 31415926, 0, state identifier at
//                    210, payload size at 218 (1080 + L), inline 1 at 222, share 0, no shared
//                    payload
//   234   uint64     glimmet paint identifier       (the payload starts here)
//   242   1024       cache folder, NUL-terminated
//   1266  int32      change counter
//   1270  uint64     gallery stamp, then uint64 selected brush, 4 float colour, int32 count n
//   1306  L          n brush records in ascending identifier order (548 bytes + name each)
//   1306+L 22        zero
//   1328+L 4         trailer "DBX1"
// Every byte without a value is written as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "BrushParams.h"
#include "GalleryData.h"

namespace tavrin {

/// Seam: the fields of the session block (its gallery) and of its render data (state identifier,
/// glimmet paint identifier, cache folder, change counter) that the flat data carry. The glue
/// copies them out of the live block before writing and into the fresh block after reading.
struct FlatSequenceState {
    uint64_t stateUID = 0;         ///< the render data's state identifier
    uint64_t glimmetPaintUID = 0;  ///< the render data's glimmet paint identifier
    std::string cacheFolder;       ///< the render data's cache folder; at most 1023 bytes are kept
    int32_t changeCounter = 0;     ///< value of the render data's change counter
    GalleryData gallery;
};

inline constexpr size_t kFlatBlockOffset = 186;       ///< block header, current header layout
inline constexpr size_t kFlatBlockOffsetOlder = 170;  ///< header without the magic pair
inline constexpr size_t kFlatCacheFolderBytes = 1024;
inline constexpr size_t kFlatEmptySize = 1332;        ///< size of flat data without brushes
inline constexpr size_t kBrushRecordBytes = 548;      ///< current record, without the name
inline constexpr size_t kBrushRecordBytesV0 = 116;    ///< version-0 record, without the name
inline constexpr int32_t kBrushValuesPerBlockV0 = 8;  ///< version-0 records keep 8 values a block
inline constexpr char kFlatTrailer[] = "DBX1";

/// L: the bytes of the brush records of a gallery, 548 + name length each.
size_t FlatBrushRecordsSize(const GalleryData& gallery);

/// The size a flat handle needs for `state`: 1332 + L.
size_t FlatSequenceDataSize(const FlatSequenceState& state);

/// Writes the flat data from byte 186 to the end of `handle`, the whole handle as the host sized
/// it; the trailer goes into its last four bytes. Bytes 0 to 185 are the header's and are left
/// as they are. Returns false, writing nothing, when the handle is smaller than
/// `FlatSequenceDataSize` or the records do not fit the 32-bit payload size. Thread-safe for
/// distinct handles.
bool WriteFlatSequenceData(std::span<uint8_t> handle, const FlatSequenceState& state);

/// What a flat handle held, as far as it could be read.
struct FlatSequenceContents {
    int32_t version = 0;       ///< 0 without a trailer, else the trailer's last character - '0'
    bool olderHeader = false;  ///< the header lacked the 426144 / 314159 pair (block at 170)
    bool hasPayload = false;   ///< the fields below were read
    uint64_t stateUID = 0;
    uint64_t glimmetPaintUID = 0;
    std::string cacheFolder;
    int32_t changeCounter = 0;
    uint64_t galleryStamp = 0;
    uint64_t selectedBrushUID = 0;
    GalleryColor brushColor;
    int32_t storedCount = 0;           ///< n as stored
    std::vector<BrushParams> brushes;  ///< the complete records read, in stored order
};

struct FlatSequenceReadResult {
    FlatSequenceContents contents;
    std::string error;  ///< empty when the data were sound; else what was wrong and where

    bool Ok() const { return error.empty(); }
};

/// Reads flat data of any known form. Every offset, count and name length is checked against
/// the span; nothing read from the bytes is used as an address: data whose payload is not inline
/// are refused. On damage the result keeps what was read before it: the payload fields only when
/// the fixed part was whole, and the records before the damaged one. Thread-safe.
FlatSequenceReadResult ReadFlatSequenceData(std::span<const uint8_t> handle);

/// Restores a fresh block from what was read: the cache folder; when the stored state identifier
/// differs from the block's, the change counter and the gallery (stamp, selection, colour, and
/// each record under its identifier, replacing one with the same identifier); then the block's
/// state and glimmet paint identifiers become 0 so that the state parameter supplies them again.
/// Contents without a payload change nothing.
void RestoreFlatSequenceState(const FlatSequenceContents& contents, FlatSequenceState& block);

}  // namespace tavrin
