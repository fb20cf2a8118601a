/*
 * Converts text between UTF-8 and UTF-16 with the Win32 code page functions. An empty result
 * doubles as the failure value for every refusal: empty input, an embedded NUL, a length beyond
 * int, malformed text, or a second pass that disagrees with the first.
 */
#include "platform/OX_WideText.h"

#include <windows.h>

#include <limits>

namespace {

// The Win32 converters take int lengths, so longer input is refused before the cast.
constexpr size_t kMaxUnits = size_t(std::numeric_limits<int>::max());

}  // namespace

// Two passes, length then conversion; the strict flags make a malformed text fail instead of turning
// into replacement characters that would name another file.
std::wstring Utf8ToWide(std::string_view text) {
    // An embedded NUL is refused, so the converted text cannot be cut short at that NUL by a later
    // Win32 call taking a C string.
    if (text.empty() || text.size() > kMaxUnits || text.find('\0') != std::string_view::npos) return {};
    const int length = int(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (units <= 0) return {};
    std::wstring wide(size_t(units), L'\0');
    // The second pass must write exactly the number of units the first pass counted; anything else
    // is a failure.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), units) !=
        units) {
        return {};
    }
    return wide;
}

// This is the reverse of Utf8ToWide, with the same refusals. WC_ERR_INVALID_CHARS makes an
// unpaired surrogate fail rather than become a replacement character.
std::string WideToNarrow(std::wstring_view text) {
    if (text.empty() || text.size() > kMaxUnits || text.find(L'\0') != std::wstring_view::npos) return {};
    const int length = int(text.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string narrow(size_t(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, narrow.data(), bytes, nullptr,
                            nullptr) != bytes) {
        return {};
    }
    return narrow;
}
