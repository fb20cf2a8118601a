// The pen state that the pen client hands to its callers, on every platform.
#pragma once

#include <cstddef>

/// The pen state handed to callers; the first seven fields have the layout of bytes 4 to 29 of the
/// tablet record.
struct GraphicPenStateData {
    bool inUse = false;  // a tablet event was the last pointer event
    float x = 0.0f;      // absolute tablet coordinates, as the server reports them
    float y = 0.0f;
    float pressure = 0.0f;  // 0..1
    float tiltX = 0.0f;
    float tiltY = 0.0f;
    bool eraser = false;  // the device in proximity is an eraser
    bool valid = false;   // set by the client whenever it has copied a state
};
static_assert(offsetof(GraphicPenStateData, inUse) == 0);
static_assert(offsetof(GraphicPenStateData, x) == 4);
static_assert(offsetof(GraphicPenStateData, y) == 8);
static_assert(offsetof(GraphicPenStateData, pressure) == 12);
static_assert(offsetof(GraphicPenStateData, tiltX) == 16);
static_assert(offsetof(GraphicPenStateData, tiltY) == 20);
static_assert(offsetof(GraphicPenStateData, eraser) == 24);
static_assert(offsetof(GraphicPenStateData, valid) == 25);
static_assert(sizeof(GraphicPenStateData) == 28);
