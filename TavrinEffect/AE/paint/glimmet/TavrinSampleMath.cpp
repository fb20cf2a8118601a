/*
 * Out-of-line blends of the reduced glue-map sample, and the mesh-group order used to sort glimmet
 * samples.
 */
#include "TavrinSampleMath.h"

namespace tavrin {
void SumMinimalSamples(MinimalSampleData& acc, const MinimalSampleData& s, float w) {
    CopyMaterialBlock(acc, s);
    detail::AddScaled4(&acc.red, &s.red, w);
    // Strength sits after the four colour floats, past what AddScaled4 adds, so it gets its own
    // line.
    acc.strength += w * s.strength;
}

void MultMinimalSample(MinimalSampleData& s, float f) {
    detail::Scale4(&s.red, f);
}

bool TavrinSampleIndexSortFunction(const TavrinGlimmetSampleData& a, const TavrinGlimmetSampleData& b) {
    return a.meshGroup < b.meshGroup;
}

}  // namespace tavrin
