// The tuning of the glimmet grab's radius estimate, which the preferences file may override: each key's
// value is the number written right after it ("radiusMultiplier 1.25").
#pragma once

#include <cstdint>
#include <string_view>

namespace tavrin {

/// The six tuning values and their defaults.
struct GlimmetGrabTuning {
    int32_t overreachScanRadius = 4;       ///< half size, in cells, of the area of the neighbour search
    float overreachMinToMaxRatio = 10.0f;  ///< the largest neighbour distance is at most this x the smallest
    float overreachSecondToMaxRatio = 2.0f;  ///< nor this x the second largest
    int32_t mfdScanRadius = 4;               ///< half size, in cells, of the area of the dominant UV step
    float mfdLimitFactor = 3.0f;             ///< the radius is at most this x the dominant UV step
    float radiusMultiplier = 1.1f;           ///< factor on the distance found
};

/// The keys as they are written in the preferences file.
inline constexpr std::string_view kTuneOverreachScanRadius = "overreachScanRadius";
inline constexpr std::string_view kTuneOverreachMinToMaxRatio = "overreachMinToMaxRatio";
inline constexpr std::string_view kTuneOverreachSecondToMaxRatio = "overreachSecondToMaxRatio";
inline constexpr std::string_view kTuneMfdScanRadius = "mfdScanRadius";
inline constexpr std::string_view kTuneMfdLimitFactor = "mfdLimitFactor";
inline constexpr std::string_view kTuneRadiusMultiplier = "radiusMultiplier";

/// At most this many bytes of the preferences file are read for the tuning.
inline constexpr std::size_t kGlimmetGrabTuningReadLimit = 2048;

/// The tuning of a text: for each key found (its first occurrence), the number right after it, white space
/// skipped. A key followed by anything but a number ("key=value", "key: value") keeps the default, as does
/// a value out of range (scan radii 0..64, ratios and factors finite and not negative).
GlimmetGrabTuning ParseGlimmetGrabTuning(std::string_view text);

}  // namespace tavrin
