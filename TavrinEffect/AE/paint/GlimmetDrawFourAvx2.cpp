// The four-pixel draw built for CPUs with AVX2: this file alone is compiled with -mavx2, without fused
// multiply-add and with -ffp-contract=off, so every lane rounds as the one-pixel code does. Two pixels'
// blends share each 256-bit operation. Everything it instantiates has internal linkage
// (GlimmetDrawFourLanes.h), and the build checks that this object defines no other symbol.
#include "GlimmetDrawFourLanes.h"

namespace tavrin {

unsigned DrawFourLanesAvx2(const TavrinFourReads& reads, const GlimmetFourPixels& pixels,
                           PF_PixelFloat (&results)[4]) {
    return DrawFourLanes(reads, pixels, results);
}

}  // namespace tavrin
