// Data contract: PF_PixelFloat pixels (alpha, red, green, blue), straight colour.
#include "brush/CloneSource.h"

#include <algorithm>

void CaptureCloneBuffer(std::unique_ptr<CloneSourceInfo>& source, const OX_GenericImageBuffer& image,
                        PackedPoint16 grabPoint, TextureMemory memory) {
    // The new source is built apart from the old one, which is replaced only once the capture has
    // finished.
    auto fresh = std::make_unique<CloneSourceInfo>();
    fresh->texture = std::make_unique<TextureInfo>(memory);
    // An empty texture takes the whole image.
    GrabTextureFromBuffer(image, *fresh->texture, 0, 0);
    fresh->clonePickPoint = grabPoint;
    source = std::move(fresh);
}

void FixCloneOffset(CloneSourceInfo& source, PackedPoint16 grabPoint, std::int32_t layerX,
                    std::int32_t layerY) {
    // The offset is the layer position minus the grab point, narrowed to 16 bits. For example,
    // layer (300, 120) and grab (100, 100) give (200, 20).
    source.clonePickPoint = grabPoint;
    source.cloneOffset = {static_cast<std::int16_t>(layerX - grabPoint.x),
                          static_cast<std::int16_t>(layerY - grabPoint.y)};
}

// An empty texture counts as transparent.
bool CloneSourceIsTransparent(const TextureInfo& source) {
    for (int y = 0; y < source.Height(); ++y) {
        const PF_PixelFloat* row = source.Row(y);
        for (int x = 0; x < source.Width(); ++x)
            if (row[x].alpha != 0.0f) return false;
    }
    return true;
}

void CloneIntersectStrokeAndTexture(const TextureInfo& raster, const TextureInfo& source, int left, int top,
                                    TextureInfo& cloneBuffer, int y, int x0, int x1) {
    const int sy = y - top;
    // Source row sy = y - top. A row outside the stroke, the buffer or the source is skipped.
    if (y < 0 || y >= raster.Height() || y >= cloneBuffer.Height() || sy < 0 || sy >= source.Height()) return;
    x0 = std::max({x0, 0, left});
    x1 = std::min({x1, raster.Width(), cloneBuffer.Width(), left + source.Width()});
    const PF_PixelFloat* stroke = raster.Row(y);
    const PF_PixelFloat* picked = source.Row(sy);
    PF_PixelFloat* out = cloneBuffer.Row(y);
    for (int x = x0; x < x1; ++x) {
        const PF_PixelFloat& p = picked[x - left];
        const float b = stroke[x].alpha, c = p.alpha;
        if (b == 0.0f || c == 0.0f) continue;
        // The alpha is stroke alpha times picked alpha, with the picked colour. A stroke of 0.5
        // over a picked 0.8 gives 0.4. Pixels where either alpha is zero keep their previous
        // value.
        out[x] = {b * c, p.red, p.green, p.blue};
    }
}
