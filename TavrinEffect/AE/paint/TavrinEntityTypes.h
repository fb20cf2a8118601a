// The kinds of stored paint, and per kind what its data files look like: the extension that names the
// file, the host's file-type code that the import modules register, and the layout of the payload.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tavrin {

/// The kinds of stored paint; the values are stored and passed between plug-ins.
enum TavrinEntityTypes : int32_t {
    kTavrinFramePaint = 1,
    kTavrinFillPaint = 2,
    kTavrinGlimmetPaint = 3,
    kTavrinBrush = 4,
};

/// Four-character code with the first character in the highest byte, as the host compares file types.
constexpr uint32_t FourCharCode(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

/// Where the fields of a kind's payload lie. Every payload starts with a reserved int32 0 and ends in
/// kPayloadSpareBytes that carry nothing; between them a header and `count` elements of `elementSize`.
/// An offset of -1 means the kind has no such field; a brush has no count field: its count is width × height.
struct PayloadLayout {
    int32_t headerFlagOffset;
    int32_t widthOffset;
    int32_t heightOffset;
    int32_t countOffset;
    int32_t elementsOffset;
    int32_t elementSize;
};

/// One row per kind.
struct TavrinEntityKindInfo {
    TavrinEntityTypes kind;
    std::string_view extension;  ///< ".tqf" and so on, with the dot
    uint32_t fileTypeCode;
    PayloadLayout layout;
};

inline constexpr int32_t kPayloadSpareBytes = 12;
inline constexpr int32_t kNoField = -1;

/// The four kinds in value order.
std::span<const TavrinEntityKindInfo> TavrinEntityKinds();

/// The row of a kind, or null for a value that names no kind.
const TavrinEntityKindInfo* FindEntityKind(int32_t kind);

/// The kind whose extension (with the dot, exact case) this is.
std::optional<TavrinEntityTypes> EntityKindFromExtension(std::string_view extension);

}  // namespace tavrin
