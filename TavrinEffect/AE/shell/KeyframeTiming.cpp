/*
 * Compares host times exactly across time scales, then classifies a time against time-sorted
 * keyframes by the interpolations around it.
 */
#include "KeyframeTiming.h"

#include <cstdint>

namespace tavrin {

int CompareTimes(const A_Time& a, const A_Time& b) {
    const bool byValue = a.scale == 0 || b.scale == 0;
    // For example, 1/24 against 2/48 gives 1×48 = 48 and 2×24 = 48, so the result is 0.
    const int64_t left = byValue ? int64_t(a.value) : int64_t(a.value) * int64_t(b.scale);
    const int64_t right = byValue ? int64_t(b.value) : int64_t(b.value) * int64_t(a.scale);
    return left < right ? -1 : (left > right ? 1 : 0);
}

int ClassifyInterpolation(std::span<const KeyframeTiming> keys, const A_Time& time) {
    bool notLinear = false;
    for (const KeyframeTiming& key : keys) {
        const int order = CompareTimes(key.time, time);
        if (order == 0) return kKeyframeAtTime;
        if (order < 0) {
            // This is assigned, not or-ed, so only the last keyframe before the time counts, and a
            // hold out of an earlier key is overwritten by a later linear one.
            notLinear = key.out != AEGP_KeyInterp_LINEAR;
            continue;
        }
        if (key.in != AEGP_KeyInterp_LINEAR) notLinear = true;
        break;
    }
    return notLinear ? kNotLinearAround : kBetweenLinearKeyframes;
}

}  // namespace tavrin
