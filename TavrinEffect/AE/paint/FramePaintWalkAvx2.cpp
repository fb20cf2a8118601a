// The one walk built for CPUs with AVX2: this file alone is compiled with -mavx2, without fused
// multiply-add and with -ffp-contract=off, so every lane rounds as in the SSE walk and the one-pixel rule.
// Runs of eight consecutive pixels are drawn at once. Everything it instantiates has internal linkage
// (FramePaintWalk.h), and the build checks that this object defines no other symbol for others to bind to.
#include "FramePaintWalk.h"

namespace tavrin {

int RenderFramePaintMergedAvx2(const FramePaintPass& pass, const MergedChunks& chunks, int64_t i,
                               std::atomic<bool>& outOfOrder) {
    return ByDepth<MergedPass<8>::Of>(pass, chunks, i, outOfOrder);
}

}  // namespace tavrin
