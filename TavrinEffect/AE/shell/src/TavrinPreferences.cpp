/*
 * Reads the preferences from at most kPrefsMaxBytes of a text file. The text is cut at its first
 * NUL, each key is found by its first occurrence anywhere in the text, and integers after keys are
 * clamped to int. A file that cannot be read gives no preferences, and a missing key gives its
 * default: flags off and no cache path.
 */
#include "shell/TavrinPreferences.h"

#include <limits>

#include "shell/TavrinFileText.h"

namespace {

// The value starts after the 16-byte key and one separator character of any kind.
constexpr size_t kCachePathValueOffset = kPrefDefaultCachePath.size() + 1;

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::optional<size_t> FindKey(std::string_view text, std::string_view key) {
    const size_t pos = text.find(key);
    return pos == std::string_view::npos ? std::nullopt : std::optional<size_t>(pos);
}

std::optional<int> IntegerAfterKey(std::string_view text, std::string_view key) {
    const auto pos = FindKey(text, key);
    return pos ? std::optional<int>(PrefsIntegerAt(text, *pos + key.size())) : std::nullopt;
}

// The value runs to the end of its line, so it may keep trailing spaces or be empty.
std::optional<std::string> CachePathValue(std::string_view text) {
    const auto pos = FindKey(text, kPrefDefaultCachePath);
    // A key at the very end of the text leaves no place for the value: absent, not an error.
    if (!pos || *pos + kCachePathValueOffset > text.size()) return std::nullopt;
    const std::string_view rest = text.substr(*pos + kCachePathValueOffset);
    return std::string(rest.substr(0, rest.find_first_of("\r\n")));
}

}  // namespace

// Skips leading whitespace, takes one sign, then reads digits, and no digits give 0. The magnitude
// stops growing at INT_MAX + 1, so "-2147483648" keeps its value while "99999999999" gives
// INT_MAX.
int PrefsIntegerAt(std::string_view text, size_t pos) {
    while (pos < text.size() && IsCSpace(text[pos])) ++pos;
    const bool negative = pos < text.size() && text[pos] == '-';
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
    long long value = 0;
    constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value >= kLimit ? kLimit : value * 10 + (text[pos] - '0');
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

TavrinPreferences ReadPreferencesText(std::string_view bytes) {
    std::string_view text = bytes.substr(0, kPrefsMaxBytes);
    text = text.substr(0, text.find('\0'));
    TavrinPreferences prefs;
    prefs.defaultCachePath = CachePathValue(text);
    // debugLog needs a value of 1 or more, while dynamicUpdate takes any non-zero value, negatives
    // included. showBrushParams is on whenever its key appears at all.
    prefs.debugLog = IntegerAfterKey(text, kPrefDebugLog).value_or(0) >= 1;
    prefs.dynamicUpdate = IntegerAfterKey(text, kPrefDynamicUpdate).value_or(0) != 0;
    prefs.showBrushParams = FindKey(text, kPrefShowBrushParams).has_value();
    return prefs;
}

std::optional<TavrinPreferences> ReadPreferencesFile(std::string_view utf8Path) {
    const auto bytes = ReadFilePrefix(utf8Path, kPrefsMaxBytes, TavrinFileMode::Text);
    if (!bytes) return std::nullopt;
    return ReadPreferencesText(*bytes);
}
