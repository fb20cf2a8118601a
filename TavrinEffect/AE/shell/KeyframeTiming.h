// Keyframe times and interpolations, without the host: exact comparison of times in different time
// scales, and the classification of a time against a stream's keyframes.
#pragma once

#include <span>

#include "ae/AE_GeneralPlug.h"

namespace tavrin {

/// -1, 0 or 1 as time a lies before, at or after time b. Exact across time scales: a.value x b.scale
/// against b.value x a.scale in 64 bits (a 32-bit value times a 32-bit scale always fits). A time with
/// scale 0 names no instant; it compares by value alone.
int CompareTimes(const A_Time& a, const A_Time& b);

/// One keyframe as the classification needs it.
struct KeyframeTiming {
    A_Time time{0, 1};
    AEGP_KeyframeInterpolationType in = AEGP_KeyInterp_LINEAR;
    AEGP_KeyframeInterpolationType out = AEGP_KeyInterp_LINEAR;
};

/// What lies at a time, as the paint finders ask it.
enum KeyframeInterpolationClass : int {
    kBetweenLinearKeyframes = 0,  ///< no keyframe, or only linear motion around the time
    kNotLinearAround = 1,         ///< hold, Bezier or none out of the keyframe before or into the one after
    kKeyframeAtTime = 2,          ///< a keyframe lies exactly at the time
};

/// Walks keyframes in time order: a keyframe at the time gives 2; else the mark follows the outgoing
/// interpolation of each keyframe before the time and is also set by the incoming interpolation of the
/// first keyframe after it, giving 1 when set and 0 otherwise. Without keyframes the result is 0.
int ClassifyInterpolation(std::span<const KeyframeTiming> keys, const A_Time& time);

}  // namespace tavrin
