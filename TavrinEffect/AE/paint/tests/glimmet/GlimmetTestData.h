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

#include <vector>

namespace glimmet_test {

/// Samples in order, served as a sample dispenser is (SampleCount, Sample).
struct SampleRun {
    std::vector<tavrin::TavrinGlimmetSampleData> samples;

    int32_t SampleCount() const { return int32_t(samples.size()); }
    const tavrin::TavrinGlimmetSampleData* Sample(int32_t i) const { return &samples[std::size_t(i)]; }
};

/// A sample on texture-map cell (x, y) of a flat surface: reference position (x, y) x 0.01 + 0.3, z 0.5,
/// radius 0.008.
inline tavrin::TavrinGlimmetSampleData OnCell(int x, int y, float red = 0.5f, int32_t group = 0) {
    tavrin::TavrinGlimmetSampleData s = At(0.3f + 0.01f * float(x), 0.3f + 0.01f * float(y), 0.5f, 0.008f);
    s.cellX = int16_t(x);
    s.cellY = int16_t(y);
    s.red = red;
    s.meshGroup = group;
    return s;
}

/// Every cell of a width x height block, red = column / width.
inline SampleRun FullGrid(int width, int height) {
    SampleRun run;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) run.samples.push_back(OnCell(x, y, float(x) / float(width)));
    return run;
}

}  // namespace glimmet_test
