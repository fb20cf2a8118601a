// What reading a data file makes of an accepted payload besides pointing into it: the frame-paint and
// fill samples reduced to the last sample of each pixel, a brush's texture made from the file's own width
// and height. Host-free: the entities run it when they read a file, the data-file fuzz target on every
// payload it gets accepted.
#pragma once

#include <cstdint>

#include "ae/AE_Effect.h"

class TextureInfo;

namespace tavrin {

/// A pixel of frame paint or fill has one sample. Samples that hold a pixel twice (a damaged or hostile
/// file) are reduced, in place, to the last sample of each pixel, in the order of the file; the renderer
/// then draws every sample on its own thread without a grid. Returns the count kept. For
/// TavrinFrameSampleData and TavrinFillSampleData.
template <class Sample>
int32_t KeepLastSampleOfEachPixel(Sample* samples, int32_t count);

/// Makes `texture` the width x height that a brush payload (one ReadPaintPayload accepted) gives and copies
/// its unpadded rows in. Returns the texture's error; the texture is empty after one.
PF_Err DecodeBrushTexture(const uint8_t* payload, TextureInfo& texture);

}  // namespace tavrin
