// The options record of the data-file import modules: the host keeps it with each data-file item and
// stores it, flattened, in projects. It is a fixed byte layout that differs between the two systems
// (368 bytes written by the macOS build, 336 by the Windows build), so it is written field by field,
// never as a struct over the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavrin {

enum class OptionsLayout { MacOS, Windows };

/// One stored field: where it lies and how wide it is in each layout.
struct OptionsField {
    std::string_view name;
    std::size_t macOffset;
    std::size_t macWidth;
    std::size_t winOffset;
    std::size_t winWidth;
    int64_t value;
};

inline constexpr std::size_t kMacOptionsSize = 368;
inline constexpr std::size_t kWindowsOptionsSize = 336;

/// The layout this build writes.
constexpr OptionsLayout NativeOptionsLayout() {
#ifdef _WIN32
    return OptionsLayout::Windows;
#else
    return OptionsLayout::MacOS;
#endif
}

constexpr std::size_t OptionsRecordSize(OptionsLayout layout) {
    return layout == OptionsLayout::MacOS ? kMacOptionsSize : kWindowsOptionsSize;
}

/// The non-zero fields (width 720, height 480, row bytes 2880, one frame, depth 32, duration 0 / 1).
std::span<const OptionsField> OptionsFields();

/// Writes the record of the layout into `record` (which must hold OptionsRecordSize bytes): zero
/// everywhere but the fields, little-endian. Returns false, writing nothing, when it is too small.
bool WriteDefaultOptions(std::span<uint8_t> record, OptionsLayout layout);

/// Copies a flat record into a fresh (cleared) record: at most the smaller of the two sizes, so that a
/// record stored by the other system, or a short one, never reads or writes past either end. Returns the
/// bytes copied.
std::size_t CopyFlatOptions(std::span<const uint8_t> flat, std::span<uint8_t> record);

}  // namespace tavrin
