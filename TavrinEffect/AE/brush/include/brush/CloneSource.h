// The clone source: a grabbed composition image that clone strokes copy from, and the row kernel that lets a
// clone stroke take the source's pixels where it painted. Host-free: the grabbed world reaches it as a float
// image view.
#pragma once

#include <cstdint>
#include <memory>

#include "brush/BrushTexture.h"

/// Two signed 16-bit values in one 32-bit word: x in the low half, y in the high half.
struct PackedPoint16 {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint32_t Word() const { return std::uint16_t(x) | std::uint32_t(std::uint16_t(y)) << 16; }
    static PackedPoint16 FromWord(std::uint32_t word) {
        return {std::int16_t(std::uint16_t(word & 0xFFFFu)), std::int16_t(std::uint16_t(word >> 16))};
    }
    bool operator==(const PackedPoint16&) const = default;
};

/// The clone source held by the render data.
struct CloneSourceInfo {
    std::unique_ptr<TextureInfo> texture;  ///< the whole grabbed image (owned)
    PackedPoint16 clonePickPoint;          ///< where the source was picked
    PackedPoint16 cloneOffset;             ///< from the pick point to the start of the next clone stroke
};

/// Replaces the clone source by a new one holding the whole image, picked at grabPoint (its offset 0). An
/// image that is not float gives a source with an empty texture. The texture is made in `memory`.
void CaptureCloneBuffer(std::unique_ptr<CloneSourceInfo>& source, const OX_GenericImageBuffer& image,
                        PackedPoint16 grabPoint, TextureMemory memory = {});

/// The first stroke press after a pick fixes where the clone stroke starts in the source: the pick point
/// becomes grabPoint and the offset the layer point (layerX, layerY) minus it, each component wrapped to
/// 16 bits as the packed pair holds it.
void FixCloneOffset(CloneSourceInfo& source, PackedPoint16 grabPoint, std::int32_t layerX,
                    std::int32_t layerY);

/// Whether no pixel of the source has any alpha: a clone stroke from it paints nothing (with "Paint on
/// Transparent" on, a composition of this layer alone holds only its paint).
bool CloneSourceIsTransparent(const TextureInfo& source);

/// One row y of the clone pass over columns [x0, x1): where the stroke raster's alpha b and the source's
/// alpha c (the source's pixel (x - left, y - top)) are both non-zero, the clone buffer's pixel takes the
/// source's colour with alpha b x c. The raster and the clone buffer are of one size; pixels outside either
/// image are left.
void CloneIntersectStrokeAndTexture(const TextureInfo& raster, const TextureInfo& source, int left, int top,
                                    TextureInfo& cloneBuffer, int y, int x0, int x1);
