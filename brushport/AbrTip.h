#pragma once
// Sampled brush tips: the tip header, raw and PackBits sample data, and the tip records shared by
// sectioned brush files and tool-preset files.

#include <cstdint>
#include <span>

#include "ByteCursor.h"
#include "abraxa.h"

namespace abraxa {

/// Largest tip side we accept; larger tips are skipped as unsupported.
constexpr int64_t kMaxTipSide = 16384;
/// Largest side of a sectioned file's tip, by its right edge.
constexpr int32_t kMaxSectionedRight = 8000;
/// A depth above this or a compression byte above kMaxCompression marks a corrupted tip record.
constexpr int16_t kMaxDepth = 32;
constexpr int8_t kMaxCompression = 100;

struct TipHeader {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    int16_t depth = 0;
    int8_t compression = 0;

    int64_t Width() const { return int64_t{right} - left; }
    int64_t Height() const { return int64_t{bottom} - top; }
};

/// Bounds (top, left, bottom, right), depth and compression byte; false when they do not fit.
bool ReadTipHeader(ByteCursor& file, TipHeader& header);

/// Reads the header's samples at the cursor and makes `tip` (pixels, width, height; the name is left
/// alone). kAbrUnsupported for a size or depth we do not read, kAbrCorrupted for data that does not
/// fit in the bytes left; the cursor is then somewhere inside the data.
int ReadTipSamples(ByteCursor& file, const TipHeader& header, int tintMode, brush& tip);

/// PackBits rows: one int16 count per row, then the rows' code bytes. The output of all rows follows
/// on in `out`, which the caller has zero-filled; what would run past it is dropped. False when the
/// bytes run out before every row's count is consumed.
bool abr_rle_decode(ByteCursor& file, std::span<uint8_t> out, int64_t rows);

/// One sampled-tip record of a sectioned brush file or a tool-preset file, at its length field.
/// kAbrOk with `tip` set, kAbrUnsupported or kAbrCorrupted. The cursor always ends past the length
/// field, at the record's end whenever that lies inside the file.
int load_brush_v6v10(ByteCursor& file, int16_t subVersion, int tintMode, brush& tip, bool isPreset);

}  // namespace abraxa
