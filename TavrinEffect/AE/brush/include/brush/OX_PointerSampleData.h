#pragma once
// One pointer sample: written by the pointer sampling thread, read and rewritten by the stroke engine.

#include <cstddef>

#include "foundation/OXLD_Utilities.h"
#include "foundation/OX_Point.h"

struct OX_PointerSampleData {
    OX_ClockSeconds time;  // wall clock (OX_GetSystemTimeAsSecondsWithMiliseconds) when written
    float x;               // global screen position; the consumer converts it to layer space in place
    float y;
    bool buttonDown;  // primary button held
    bool penValid;    // the pen state was in use: eraser, pressure, tilt and penFlag mean something
    bool eraser;
    float pressure;  // 0..1
    float tiltX;
    float tiltY;
    bool penFlag;      // the pen state's valid byte
    bool tangentsSet;  // owned by the stroke engine's spline code
    OX_PointTemplate<float> tangentIn;
    OX_PointTemplate<float> tangentOut;
};

#ifdef _WIN32
static_assert(sizeof(OX_PointerSampleData) == 56);
static_assert(offsetof(OX_PointerSampleData, x) == 8);
static_assert(offsetof(OX_PointerSampleData, buttonDown) == 16);
static_assert(offsetof(OX_PointerSampleData, pressure) == 20);
static_assert(offsetof(OX_PointerSampleData, penFlag) == 32);
static_assert(offsetof(OX_PointerSampleData, tangentIn) == 36);
static_assert(offsetof(OX_PointerSampleData, tangentOut) == 44);
#else
static_assert(sizeof(OX_PointerSampleData) == 64);
static_assert(offsetof(OX_PointerSampleData, x) == 16);
static_assert(offsetof(OX_PointerSampleData, buttonDown) == 24);
static_assert(offsetof(OX_PointerSampleData, pressure) == 28);
static_assert(offsetof(OX_PointerSampleData, penFlag) == 40);
static_assert(offsetof(OX_PointerSampleData, tangentIn) == 44);
static_assert(offsetof(OX_PointerSampleData, tangentOut) == 52);
#endif
