// Samples and materials for the glimmet engine's tests.
#pragma once

#include <cstdint>

#include "TavrinSamples.h"

namespace glimmet_test {

inline tavrin::TavrinMaterialID Material(uint8_t flag, float r = 0, float g = 0, float b = 0) {
    tavrin::TavrinMaterialID m;
    m.flag = flag;
    m.red = r;
    m.green = g;
    m.blue = b;
    return m;
}

/// A painted sample at reference position (x, y, z) of radius r, opaque grey, strength 1, mesh group 0.
inline tavrin::TavrinGlimmetSampleData At(float x, float y, float z, float r) {
    tavrin::TavrinGlimmetSampleData s;
    s.red = s.green = s.blue = 0.5f;
    s.alpha = 1.0f;
    s.strength = 1.0f;
    s.refX = x;
    s.refY = y;
    s.refZ = z;
    s.refW = 1.0f;
    s.radius = r;
    s.radiusSquared = r * r;
    return s;
}

}  // namespace glimmet_test
