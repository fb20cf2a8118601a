// The one walk built for CPUs with AVX-512 (F, VL, BW, DQ): the same eight-pixel runs as the AVX2 walk, in
// 256-bit vectors, but with 32 vector registers a run's values stay in registers rather than the stack, and
// compares give mask registers that select lanes directly. No fused multiply-add (-ffp-contract=off): every
// lane rounds as in the SSE walk and the one-pixel rule. Internal linkage as for the AVX2 walk
// (FramePaintWalk.h), checked by the build in the same way.
#include "FramePaintWalk.h"

namespace tavrin {

int RenderFramePaintMergedAvx512(const FramePaintPass& pass, const MergedChunks& chunks, int64_t i,
                                 std::atomic<bool>& outOfOrder) {
    return ByDepth<MergedPass<8>::Of>(pass, chunks, i, outOfOrder);
}

}  // namespace tavrin
