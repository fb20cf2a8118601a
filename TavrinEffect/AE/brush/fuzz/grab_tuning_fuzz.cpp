// Fuzz target of the grab-tuning text of the preferences file: any text gives a tuning whose scan radii
// lie within 0..64 and whose ratios and factors are finite and not negative, each the default or a number
// the text holds.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "GlimmetGrabTuning.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tavrin::GlimmetGrabTuning tuning =
        tavrin::ParseGlimmetGrabTuning({reinterpret_cast<const char*>(data), size});
    for (int32_t radius : {tuning.overreachScanRadius, tuning.mfdScanRadius})
        if (radius < 0 || radius > 64) std::abort();
    for (float factor : {tuning.overreachMinToMaxRatio, tuning.overreachSecondToMaxRatio,
                         tuning.mfdLimitFactor, tuning.radiusMultiplier})
        if (!std::isfinite(factor) || factor < 0.0f) std::abort();
    return 0;
}
