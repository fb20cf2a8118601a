/*
 * Builds the stored options record for two layouts from one field table, where each field has a
 * macOS offset and width, a Windows offset and width, and a default value. WriteDefaultOptions
 * zeroes the chosen layout's whole record, then writes each field little-endian at that layout's
 * place. CopyFlatOptions moves a stored record of either size into a destination and never writes
 * past the shorter of the two.
 */
#include "parsers/TavrinParserOptions.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tavrin {

namespace {

// The duration is a host time: an int32 value followed by a uint32 scale.
constexpr std::array<OptionsField, 7> kFields = {{
    {"width", 264, 8, 264, 4, 720},
    {"height", 272, 8, 268, 4, 480},
    {"row bytes", 280, 8, 272, 4, 2880},
    {"frame count", 288, 8, 276, 4, 1},
    {"depth", 304, 2, 288, 2, 32},
    {"duration value", 360, 4, 328, 4, 0},
    {"duration scale", 364, 4, 332, 4, 1},
}};
// The duration scale ends each layout, so the record sizes follow from it: 364 + 4 = 368 on macOS
// and 332 + 4 = 336 on Windows. Moving that field or changing a size stops the build.
static_assert(kFields[6].macOffset + kFields[6].macWidth == kMacOptionsSize);
static_assert(kFields[6].winOffset + kFields[6].winWidth == kWindowsOptionsSize);

// Writes the low `width` bytes, least significant first. A negative value goes through the
// uint64_t cast as two's complement, so -1 at width 4 gives four 0xFF bytes.
void WriteLittleEndian(uint8_t* at, std::size_t width, int64_t value) {
    for (std::size_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(uint64_t(value) >> (8 * i));
}

}  // namespace

std::span<const OptionsField> OptionsFields() {
    return kFields;
}

bool WriteDefaultOptions(std::span<uint8_t> record, OptionsLayout layout) {
    // A short record is refused before anything is written, so it stays untouched.
    if (record.size() < OptionsRecordSize(layout)) return false;
    // Only the layout's own size is zeroed: gaps between fields read 0, and bytes past the record
    // keep their contents.
    std::fill(record.begin(), record.begin() + std::ptrdiff_t(OptionsRecordSize(layout)), uint8_t{0});
    for (const OptionsField& field : OptionsFields()) {
        const bool mac = layout == OptionsLayout::MacOS;
        // The same field lands differently per layout: width is 8 bytes at 264 on macOS and 4
        // bytes at 264 on Windows, and row bytes sits at 280 and 272.
        WriteLittleEndian(record.data() + (mac ? field.macOffset : field.winOffset),
                          mac ? field.macWidth : field.winWidth, field.value);
    }
    return true;
}

std::size_t CopyFlatOptions(std::span<const uint8_t> flat, std::span<uint8_t> record) {
    // A 336-byte Windows record copied into a 368-byte macOS record fills only the first 336 bytes
    // and returns 336.
    const std::size_t count = std::min(flat.size(), record.size());
    // An empty span's data() may be null, so memcpy is skipped when nothing is copied.
    if (count != 0) std::memcpy(record.data(), flat.data(), count);
    return count;
}

}  // namespace tavrin
