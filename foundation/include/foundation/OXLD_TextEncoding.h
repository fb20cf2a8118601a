#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/// Replacement character written for code points that UTF-8 cannot carry (above U+10FFFF) and for
/// unpaired UTF-16 surrogates.
inline constexpr char32_t kReplacementCodePoint = 0xFFFD;

/// Clears `out` and writes `codePoint` in UTF-8 (1 to 4 bytes); returns the byte count.
/// Code points above U+10FFFF are written as U+FFFD. Thread-safe.
int SingleWideCharToUTF8(char32_t codePoint, std::array<char, 4>& out);

/// Appends `codePoint` to `out` in UTF-8, as `SingleWideCharToUTF8` writes it.
void AppendUTF8(char32_t codePoint, std::string& out);

/// Converts UTF-16 text to UTF-8. Surrogate pairs are combined; an unpaired surrogate becomes U+FFFD,
/// so no UTF-16 text turns into other UTF-8 text by accident. Stops at nothing: NUL units are kept.
std::string OX_UTF16ToUTF8(std::u16string_view text);

/// Converts UTF-8 text to UTF-16 (code points above the basic plane as surrogate pairs). A malformed,
/// overlong or truncated sequence, an encoded surrogate and a code point above U+10FFFF become one
/// U+FFFD each, so that no bytes are silently narrowed or widened. Thread-safe.
std::u16string OX_UTF8ToUTF16(std::string_view text);

/// The UTF-16 text of a zero-terminated unit array (the host's path and name handles).
std::u16string_view OX_UTF16View(const char16_t* units);
