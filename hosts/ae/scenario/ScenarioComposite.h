// The composition of a scenario frame: layers placed by their top-left corner and laid over each other,
// bottom first, with the normal (over) rule on straight colour, clipped to the composition.
#pragma once

#include "ae/AE_Effect.h"
#include "aehost/ImageFiles.h"

namespace aehost {

/// Lays `layer` (a world of `depth`) over `comp` (the same depth) with its pixel (0, 0) at (x, y).
void CompositeOver(const PF_EffectWorld& layer, int x, int y, const PF_EffectWorld& comp,
                   AEGP_WorldType depth);

/// Writes the image into `world` (its size, of `depth`), converting between the depths.
void ConvertInto(const HostImage& image, const PF_EffectWorld& world, AEGP_WorldType depth);

/// Writes the world (of `depth`) into a compact 8-bit image.
HostImage ToEightBit(const PF_EffectWorld& world, AEGP_WorldType depth);

}  // namespace aehost
