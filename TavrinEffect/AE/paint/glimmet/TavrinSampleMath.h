// Arithmetic on paint samples, used wherever samples are blended: the glimmet mesh, its glue maps and the
// glimmet render stages. Colours are straight floats (not multiplied by alpha), red, green, blue, alpha.
#pragma once

#include <cstddef>

#include "TavrinSamples.h"

namespace tavrin {

/// The reduced sample of the glue maps: material block (ID and ID alpha), colour and strength.
struct MinimalSampleData {
    TavrinMaterialID materialId;
    float idAlpha = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
    float strength = 0.0f;
};
static_assert(sizeof(MinimalSampleData) == 40);
static_assert(offsetof(MinimalSampleData, red) == 20);
static_assert(offsetof(MinimalSampleData, strength) == 36);

/// The material ID and the ID alpha, which travel together as one 20-byte block.
struct TavrinMaterialBlock {
    TavrinMaterialID materialId;
    float idAlpha = 0.0f;
};
static_assert(sizeof(TavrinMaterialBlock) == 20);

/// acc += w x s for colour, the four position floats, strength and radius; acc takes s's operation,
/// material block and mesh group. acc's cell, radius squared and distance stay.
inline void SumSamples(TavrinGlimmetSampleData& acc, const TavrinGlimmetSampleData& s, float w);
/// Colour, position and radius times f; radius squared follows the new radius; strength stays.
inline void MultSample(TavrinGlimmetSampleData& s, float f);
/// Colour alone times f.
inline void MultPaint(TavrinGlimmetSampleData& s, float f);
/// acc takes s's material block; acc colour and strength += w x s's.
void SumMinimalSamples(MinimalSampleData& acc, const MinimalSampleData& s, float w);
/// Colour times f; strength stays.
void MultMinimalSample(MinimalSampleData& s, float f);
/// Flags differ: false. Both clear: true. Both set: red, green and blue equal as floats (NaN matches
/// nothing).
inline bool MatchObjectID(const TavrinMaterialID& a, const TavrinMaterialID& b);
/// Orders glimmet samples by mesh group so that the samples of one group are consecutive.
bool TavrinSampleIndexSortFunction(const TavrinGlimmetSampleData& a, const TavrinGlimmetSampleData& b);

/// Copies the 20-byte material block (ID and ID alpha) between records that carry one.
template <class To, class From>
void CopyMaterialBlock(To& to, const From& from) {
    to.materialId = from.materialId;
    to.idAlpha = from.idAlpha;
}

// Inline: each rendered pixel blends and matches several samples.
namespace detail {
// All four read before any is written: acc and s may be one record, and the compiler can then use one
// vector operation for the four.
inline void AddScaled4(float* acc, const float* s, float w) {
    float sum[4];
    for (int i = 0; i < 4; ++i) sum[i] = acc[i] + w * s[i];
    for (int i = 0; i < 4; ++i) acc[i] = sum[i];
}
inline void Scale4(float* s, float f) {
    float product[4];
    for (int i = 0; i < 4; ++i) product[i] = s[i] * f;
    for (int i = 0; i < 4; ++i) s[i] = product[i];
}
}  // namespace detail

/// The paint alone of a sample or of a blend: colour (red, green, blue, alpha) and strength. No defaults:
/// a read for a sink writes it whole wherever it finds paint, and no rendered pixel clears it first.
struct SamplePaint {
    float colour[4];
    float strength;

    static SamplePaint Of(const TavrinGlimmetSampleData& s) {
        return {{s.red, s.green, s.blue, s.alpha}, s.strength};
    }
};

/// The running sums of a blend of samples: colour, the four position floats, strength and radius. Apart
/// from a record, so that a blend of several samples can keep them in registers.
struct WeightedSums {
    float colour[4] = {};
    float position[4] = {};
    float strength = 0.0f;
    float radius = 0.0f;

    static WeightedSums Of(const TavrinGlimmetSampleData& s) {
        return {{s.red, s.green, s.blue, s.alpha}, {s.refX, s.refY, s.refZ, s.refW}, s.strength, s.radius};
    }
    /// sums += w x s.
    void Add(const TavrinGlimmetSampleData& s, float w) {
        for (int i = 0; i < 4; ++i) colour[i] += w * (&s.red)[i];
        strength += w * s.strength;
        for (int i = 0; i < 4; ++i) position[i] += w * (&s.refX)[i];
        radius += w * s.radius;
    }
    /// Writes the sums into the record's fields; the others stay.
    void Into(TavrinGlimmetSampleData& to) const {
        IntoPaint(to);
        to.refX = position[0], to.refY = position[1], to.refZ = position[2], to.refW = position[3];
        to.radius = radius;
    }
    /// Writes the colour and strength sums alone.
    void IntoPaint(TavrinGlimmetSampleData& to) const {
        to.red = colour[0], to.green = colour[1], to.blue = colour[2], to.alpha = colour[3];
        to.strength = strength;
    }
};

/// acc += w x s for colour, the four position floats, strength and radius only.
inline void AddWeightedFields(TavrinGlimmetSampleData& acc, const TavrinGlimmetSampleData& s, float w) {
    WeightedSums sums = WeightedSums::Of(acc);
    sums.Add(s, w);
    sums.Into(acc);
}

/// acc takes s's operation, material block and mesh group.
inline void TakeSampleIdentity(TavrinGlimmetSampleData& acc, const TavrinGlimmetSampleData& s) {
    acc.operation = s.operation;
    CopyMaterialBlock(acc, s);
    acc.meshGroup = s.meshGroup;
}

inline void SumSamples(TavrinGlimmetSampleData& acc, const TavrinGlimmetSampleData& s, float w) {
    AddWeightedFields(acc, s, w);
    TakeSampleIdentity(acc, s);
}

inline void MultPaint(TavrinGlimmetSampleData& s, float f) {
    detail::Scale4(&s.red, f);
}

inline void MultSample(TavrinGlimmetSampleData& s, float f) {
    MultPaint(s, f);
    detail::Scale4(&s.refX, f);
    s.radius *= f;
    s.radiusSquared = s.radius * s.radius;
}

inline bool MatchObjectID(const TavrinMaterialID& a, const TavrinMaterialID& b) {
    if (a.flag != b.flag) return false;
    if (a.flag == 0) return true;
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace tavrin
