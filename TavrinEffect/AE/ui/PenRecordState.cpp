#include "PenRecordState.h"

#include <algorithm>
#include <cmath>

namespace {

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
    state.tiltX = FiniteWithin(data.tiltX, -1.0f, 1.0f);
    state.tiltY = FiniteWithin(data.tiltY, -1.0f, 1.0f);
    state.eraser = data.eraser != 0;
    state.valid = data.reserved != 0;
    return state;
}
