// The composition of a scenario frame: layers placed by their top-left corner and laid over each other,
// bottom first, with the normal (over) rule on straight colour, clipped to the composition.
#pragma once

#include <string>

#include "ae/AE_Effect.h"
#include "aehost/ImageFiles.h"

namespace aehost {

/// Lays `layer` (a world of `depth`) over `comp` (the same depth) with its pixel (0, 0) at (x, y).
void CompositeOver(const PF_EffectWorld& layer, int x, int y, const PF_EffectWorld& comp,
                   AEGP_WorldType depth);

/// Writes the image into `world` (its size, of `depth`), converting between the depths.
void ConvertInto(const HostImage& image, const PF_EffectWorld& world, AEGP_WorldType depth);

/// Channel `channel` (0 alpha, 1 red, 2 green, 3 blue) of the image's pixel at `pixel` (row by row from the
/// top left), 0 to 1 (16 bits count 32768 as 1; float as it is); 0 past the image.
double ChannelAt(const HostImage& image, std::size_t pixel, int channel);
/// The alpha of the image's pixel (x, y), 0 to 1 (16 bits count 32768 as 1); 0 outside the image.
double AlphaAt(const HostImage& image, int x, int y);

/// Writes the world (of `depth`) into a compact image of depth `to`; float values are cut to the range
/// of 8 and 16 bits.
HostImage ConvertedImage(const PF_EffectWorld& world, AEGP_WorldType depth, AEGP_WorldType to);
/// Writes the world (of `depth`) into a compact 8-bit image.
HostImage ToEightBit(const PF_EffectWorld& world, AEGP_WorldType depth);

/// Writes a rendered frame (of `depth`) to `path`, named by FrameFileName: a float frame goes to OpenEXR
/// as it is, or where the host has no OpenEXR to a 16-bit PNG (cut to 0..1). "" or an error.
std::string WriteFrameFile(const std::string& path, const PF_EffectWorld& frame, AEGP_WorldType depth);

}  // namespace aehost
