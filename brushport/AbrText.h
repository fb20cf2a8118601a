#pragma once
// Text helpers of the brush-file reader: number formatting and UTF-16 to UTF-8.

#include <cstdint>
#include <span>
#include <string>

namespace abraxa {

/// Fixed notation with two decimals, whatever the locale: 25 gives "25.00", -45.5 gives "-45.50".
std::string floatToString(double value);
/// Decimal text.
std::string intToString(int64_t value);
/// UTF-16 units to UTF-8, 0 units dropped. A lone surrogate becomes U+FFFD.
std::string OX_WideCharToUTF8String(const std::u16string& units);
/// The bytes with every 0 byte dropped, as text (four-character codes, keys, class ids).
std::string DropZeros(std::span<const uint8_t> bytes);

}  // namespace abraxa
