#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// Preferences file in the plug-in folder and the number of its leading bytes that are read.
inline constexpr std::string_view kPrefsFileName = "DaubrixSecretPrefs.txt";
inline constexpr size_t kPrefsMaxBytes = 2048;

/// Keys, each found as a plain substring of the text (first occurrence only).
inline constexpr std::string_view kPrefDefaultCachePath = "defaultCachePath";
inline constexpr std::string_view kPrefDebugLog = "debugLog";
inline constexpr std::string_view kPrefDynamicUpdate = "dynamicUpdate";
inline constexpr std::string_view kPrefShowBrushParams = "showBrushParams";

/// What the preferences text says.
struct TavrinPreferences {
    /// The value after "defaultCachePath" and one separator character, up to the line end, untrimmed;
    /// nullopt when the key is absent or the text ends before the separator's place.
    std::optional<std::string> defaultCachePath;
    bool debugLog = false;         ///< "debugLog" with an integer of 1 or more
    bool dynamicUpdate = false;    ///< "dynamicUpdate" with a nonzero integer
    bool showBrushParams = false;  ///< "showBrushParams" present, whatever follows
};

/// Reads the preferences from the file's bytes: only the first `kPrefsMaxBytes`, and only up to the
/// first NUL among them. Never throws on any text. Thread-safe.
TavrinPreferences ReadPreferencesText(std::string_view bytes);

/// Reads the preferences file at `utf8Path` in text mode; nullopt when it cannot be opened.
std::optional<TavrinPreferences> ReadPreferencesFile(std::string_view utf8Path);

/// The integer the C library's atoi reads at `pos`, bounded by the text: white space skipped, an
/// optional sign, decimal digits; anything else first gives 0. Values beyond int saturate.
int PrefsIntegerAt(std::string_view text, size_t pos);
