#include "TavrinSampleMath.h"

namespace tavrin {
namespace {

void AddScaled4(float* acc, const float* s, float w) {
    for (int i = 0; i < 4; ++i) acc[i] += w * s[i];
}

void Scale4(float* s, float f) {
    for (int i = 0; i < 4; ++i) s[i] *= f;
}

}  // namespace

void SumSamples(TavrinGlimmetSampleData& acc, const TavrinGlimmetSampleData& s, float w) {
    AddScaled4(&acc.red, &s.red, w);
    AddScaled4(&acc.refX, &s.refX, w);
    acc.strength += w * s.strength;
    acc.radius += w * s.radius;
    acc.operation = s.operation;
    CopyMaterialBlock(acc, s);
    acc.meshGroup = s.meshGroup;
}

void MultSample(TavrinGlimmetSampleData& s, float f) {
    Scale4(&s.red, f);
    Scale4(&s.refX, f);
    s.radius *= f;
    s.radiusSquared = s.radius * s.radius;
}

void SumMinimalSamples(MinimalSampleData& acc, const MinimalSampleData& s, float w) {
    CopyMaterialBlock(acc, s);
    AddScaled4(&acc.red, &s.red, w);
    acc.strength += w * s.strength;
}

void MultMinimalSample(MinimalSampleData& s, float f) {
    Scale4(&s.red, f);
}

bool MatchObjectID(const TavrinMaterialID& a, const TavrinMaterialID& b) {
    if (a.flag != b.flag) return false;
    if (a.flag == 0) return true;
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool TavrinSampleIndexSortFunction(const TavrinGlimmetSampleData& a, const TavrinGlimmetSampleData& b) {
    return a.meshGroup < b.meshGroup;
}

}  // namespace tavrin
