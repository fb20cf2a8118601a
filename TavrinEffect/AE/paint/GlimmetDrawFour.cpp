/*
 * Checks that every quad's last paint draws, gathers each pixel's inputs, runs the AVX2 or
 * baseline kernel, and hands each drawn lane's result back to its pixel.
 */
#include "GlimmetDrawFour.h"

#include "GlimmetDrawFourLanes.h"
#include "foundation/CpuFeatures.h"

namespace tavrin {

bool DrawFour(const TavrinFourReads& reads, GlimmetPixelComposite* const (&pixels)[4], bool widest) {
    // The check runs before any pixel is read or written, so returning false leaves all four
    // untouched.
    for (const TavrinQuadCache* quad : reads.quads)
        if (quad->lastPainted != nullptr && !GlimmetPixelComposite::Draws(quad->lastPainted->operation))
            return false;
    GlimmetFourPixels in;
    for (int lane = 0; lane < 4; ++lane)
        pixels[lane]->ReadForLanes(in.base[lane], in.source[lane], in.alone[lane]);
    PF_PixelFloat results[4];
#if TAVRIN_DRAW_FOUR_AVX2
    const unsigned drawn =
        widest && CpuRunsAvx2() ? DrawFourLanesAvx2(reads, in, results) : DrawFourLanes(reads, in, results);
#else
    const unsigned drawn = DrawFourLanes(reads, in, results);
#endif
    // Lanes whose bit is clear keep their pixel unchanged.
    for (int lane = 0; lane < 4; ++lane)
        if ((drawn & (1u << lane)) != 0) pixels[lane]->TakeResult(results[lane]);
    return true;
}

}  // namespace tavrin
