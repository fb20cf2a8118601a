#include "PenRecordState.h"

#include <algorithm>
#include <cmath>

namespace {

// The server's tilt of 1 lays the pen flat along that axis. The brush dynamics read degrees away from
// upright (a flat pen halves a size that follows the tilt); handed on as -1..1 the tilt moved nothing.
constexpr float kFlatPenDegrees = 90.0f;

float FiniteWithin(float value, float low, float high) {
    return std::isfinite(value) ? std::clamp(value, low, high) : 0.0f;
}

float Finite(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

}  // namespace

GraphicPenStateData PenStateOfRecord(const OXLD_TabletServerData& data) {
    GraphicPenStateData state;
    state.inUse = data.inUse != 0;
    state.x = Finite(data.x);
    state.y = Finite(data.y);
    state.pressure = FiniteWithin(data.pressure, 0.0f, 1.0f);
    state.tiltX = FiniteWithin(data.tiltX, -1.0f, 1.0f) * kFlatPenDegrees;
    state.tiltY = FiniteWithin(data.tiltY, -1.0f, 1.0f) * kFlatPenDegrees;
    state.eraser = data.eraser != 0;
    state.valid = data.reserved != 0;
    return state;
}
