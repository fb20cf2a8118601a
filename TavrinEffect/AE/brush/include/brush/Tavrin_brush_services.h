// What the host shell and the renderers call of the brush and stroke engine.
#pragma once

#include <cstdint>
#include <string>

#include "ae/AE_Effect.h"
#include "foundation/OX_Transform2D.h"

/// Serves the composition-buffer grab the monitor completed for this instance: the pending request bytes
/// of the session block (each cleared before it is served), then releases the grabbed world.
void SomeoneOrderedCompBuffer(PF_InData* in_data);

/// Re-reads the panel's tool when the effect was reset or the monitor's tool-palette index moved on;
/// true when it did.
bool CheckToolPaletteIndexChange(PF_InData* in_data, PF_OutData* out_data, void* extra);

/// Makes a brush from a PNG file of at most 1000 x 1000 pixels and writes its identifier; false (and
/// the identifier untouched) when the file cannot be decoded or is too large.
bool CreateBrushFromFile(const std::string& path, PF_InData* in_data, int source, std::uint64_t* uid);

/// Normal compositing of float pixels; result may be the same pixel as bottom. One "over" rule for the whole
/// effect: the transform renderer's. Inline: the glimmet render composites every painted pixel through it.
inline void CompositeNormal(const PF_PixelFloat& top, float topOpacity, const PF_PixelFloat& bottom,
                            float bottomOpacity, PF_PixelFloat& result) {
    const float a = top.alpha * topOpacity;
    const float b = bottom.alpha * bottomOpacity;
    if (1.0f - (1.0f - b) * (1.0f - a) == 0.0f) {
        result = PF_PixelFloat{};
        return;
    }
    PF_PixelFloat out = bottom;
    out.alpha = b;
    CompositeOverStraight(out, top, a);
    result = out;
}
