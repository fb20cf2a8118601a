// The host's UTF-16 texts (item names, footage paths) and the UTF-8 it keeps: conversions both ways.
// Malformed input becomes U+FFFD rather than being narrowed or widened byte by byte.
#pragma once

#include <string>
#include <string_view>

namespace aehost {

std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);
/// The text of a zero-terminated UTF-16 array (empty for null).
std::u16string_view Utf16View(const char16_t* units);

}  // namespace aehost
