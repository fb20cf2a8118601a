// One pointer sample as the pointer sampling thread writes it and the stroke engine consumes it.
#pragma once

#include "foundation/OXLD_Utilities.h"
#include "foundation/OX_PointTemplate.h"

/// One timed pointer sample. The sampler fills time to penFlag; tangentsSet, tangentIn and tangentOut
/// belong to the stroke engine's spline code. Kept at 64 bytes on every platform (the sample buffers
/// hold 5000 of them).
struct alignas(16) OX_PointerSampleData {
    /// Wall-clock seconds with milliseconds (OX_GetSystemTimeAsSecondsWithMiliseconds).
    OX_ClockSeconds time = 0;
    /// Global screen position when sampled; the stroke engine rewrites it into layer coordinates.
    float x = 0;
    float y = 0;
    bool buttonDown = false;
    /// The pen state was in use; eraser, pressure, tilt and penFlag mean something only then.
    bool penValid = false;
    bool eraser = false;
    float pressure = 0;
    float tiltX = 0;
    float tiltY = 0;
    /// The pen state's valid byte; the dynamics use the pen only with penValid and penFlag both set.
    bool penFlag = false;
    bool tangentsSet = false;
    OX_PointTemplate<float> tangentIn{};
    OX_PointTemplate<float> tangentOut{};
};
static_assert(sizeof(OX_PointerSampleData) == 64, "sample buffers hold 64-byte records");
