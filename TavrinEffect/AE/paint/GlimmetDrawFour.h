// Stage 1's composite of four pixels at once where each takes one full-resolution read that draws: the
// bilinear blend of each pixel's quad and the draw over its pixel, in vector lanes, bit for bit what the
// pixel's read composited alone gives (TavrinQuadCache::BlendPaint, then GlimmetPixelComposite::Add).
//
// Pixels are straight (not premultiplied) float, channel order alpha, red, green, blue; the quads' colours
// red, green, blue, alpha.
#pragma once

#include "GlimmetStages.h"
#include "glimmet/TavrinMeshAccessData.h"

namespace tavrin {

/// Blends each lane's quad at its fractions and draws the blend into the lane's pixel at the lane's lookup
/// distance, where every lane's blend is of paint that draws (operation 1) or of no paint (a lane without
/// paint, or whose weight is 0, keeps its pixel). Returns false, having changed nothing, where some lane's
/// blend has another operation. No allocation; the pixels are four different ones. AVX2 where the CPU
/// runs it, unless `widest` is false; every build gives the same bits.
bool DrawFour(const TavrinFourReads& reads, GlimmetPixelComposite* const (&pixels)[4], bool widest = true);

/// What the four-pixel draw reads of its pixels: each one's base (GlimmetPixelComposite::Base), source,
/// and whether its paint starts alone (no composite over the input, not hit yet).
struct GlimmetFourPixels {
    const PF_PixelFloat* base[4];
    const PF_PixelFloat* source[4];
    bool alone[4];
};

#if TAVRIN_DRAW_FOUR_AVX2
/// DrawFour's kernel built for AVX2: the lanes drawn (bit i: lane i) and their results.
unsigned DrawFourLanesAvx2(const TavrinFourReads& reads, const GlimmetFourPixels& pixels,
                           PF_PixelFloat (&results)[4]);
#endif

}  // namespace tavrin
