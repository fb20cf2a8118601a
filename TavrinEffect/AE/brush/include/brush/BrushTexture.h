// Brush textures: the float image of a brush tip and the row kernels that make it. The kernels are
// host-free: they write a texture's rows (alpha, red, green, blue, straight colour) and read host worlds
// only through a float image view (GrabTextureFromBuffer).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "ae/AE_EffectUI.h"
#include "brush/RoundStampRender.h"
#include "brush/TextureInfo.h"
#include "foundation/OX_GenericImageBuffer.h"
#include "foundation/RowDriver.h"

/// Makes the texture width x height and copies the pixels, four floats each (alpha, red, green, blue), rows
/// of `width` pixels; false (the texture left alone) without pixels or with a size below 1.
bool CopyTexturePixels(const float* pixels, int width, int height, TextureInfo& texture);
/// Makes `texture` the size of `from` and copies its rows; false (the texture left alone) when `from` is
/// empty or the texture cannot be made.
bool CopyTexturePixels(const TextureInfo& from, TextureInfo& texture);

/// A straight colour; alpha last here, the way the brush values hold it.
struct BrushColor {
    float red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const BrushColor&) const = default;
};

/// The tip shape and colour treatment shared by the stamp and the gallery kernels.
struct BrushShape {
    float radius = 0;       ///< outer radius R
    float innerRadius = 0;  ///< where full opacity ends
    float roundness = 1;    ///< 1 round, towards 0 flatter
};

struct ColourTreatment {
    float tintAmount = 0;
    std::optional<BrushColor> tintColor;
    std::int32_t tintMode = 3;
    float hue = 0;  ///< shift in turns
    float saturation = 1;
    float lightness = 1;
};

/// The flattening factor k(1 - rho) + rho of row y of a texture of the given height: multiplies the
/// distance to the centre so the tip becomes an ellipse flattened vertically by the roundness.
double RowFlattening(int y, int height, float roundness);
/// Scales alpha by the falloff at flattened distance d; false when d lies outside the tip (alpha 0).
bool ApplyFalloff(PF_PixelFloat& pixel, double d, const BrushShape& shape);
/// Tints rgb towards the colour by the mode (1 black, 2 white, 3 all; other modes leave it).
void ApplyTint(PF_PixelFloat& pixel, const BrushColor& color, float amount, std::int32_t mode);
/// Hue shift (turns), saturation and value factors through HSV; the neutral setting leaves the pixel.
void ShiftColour(PF_PixelFloat& pixel, float hue, float saturation, float lightness);

/// One row of a stamp: falloff, tint and colour shift over the stamp's own pixels.
void RenderBrushAlphaAndTint(TextureInfo& stamp, int y, const BrushShape& shape,
                             const ColourTreatment& colour);

/// Maker of one brush stamp; remembers the settings it last rendered so an unchanged call is free.
class TavrinRenderBrushInfo {
  public:
    /// The stamp is made in `memory` (plain memory by default).
    explicit TavrinRenderBrushInfo(TextureMemory memory = {}) : m_stamp(memory) {}
    struct Request {
        const TextureInfo* texture = nullptr;  ///< a texture brush's tip, or none for the parametric tip
        std::optional<BrushColor> fill;        ///< fills the whole stamp first
        float size = 0;                        ///< stamp radius of the parametric tip
        float hardness = 0;
        float roundness = 1;
        ColourTreatment colour;
    };
    /// The stamp for the request. Its size is fixed by the first call; rows run through rows.
    const TextureInfo& CreateBrush(const Request& request, const RowDriver& rows = RunRowsOnCallingThread);
    const TextureInfo& Stamp() const { return m_stamp; }
    float StampRadius() const { return m_stampRadius; }
    /// The stamp as a plain round tip of one colour (a parametric tip of roundness 1), which the stamping
    /// draws without sampling the image; none for texture brushes and flattened tips.
    std::optional<RoundTip> AsRoundTip() const;

  private:
    bool SameSettings(const Request& request) const;
    TextureInfo m_stamp;
    bool m_made = false;
    bool m_fromTexture = false;
    float m_stampRadius = 0;
    float m_hardness = 0;
    float m_roundness = 0;
    ColourTreatment m_colour;
};

/// Copies a rectangle of a float image into the texture: the texture's size centred on (cx, cy) when it is
/// not empty, else the whole image. Clipped to the image, so the texture may come out smaller.
void GrabTextureFromBuffer(const OX_GenericImageBuffer& world, TextureInfo& texture, int cx, int cy);

/// What a brush tip texture is made from: the brush values of a gallery preview or a cursor image.
struct BrushTextureRequest {
    std::int32_t kind = 1;               ///< 1 parametric, 2 texture brush, 3 clone source
    const TextureInfo* brush = nullptr;  ///< the texture brush's tip (kind 2); none draws the placeholder
    BrushColor color;
    BrushShape shape;                   ///< outer radius, hardness radius, roundness
    float angle = 0;                    ///< degrees
    ColourTreatment colour;             ///< tint (with color as the tint colour) and colour shift
    std::int32_t flipX = 0, flipY = 0;  ///< flip when above 0, together with a non-zero angle
    /// The host's scaling copy of a whole texture into another, both in host worlds (its utility
    /// callbacks' copy), which scales a texture brush as the host scales its own images. Without one, or
    /// when it fails, the tip is scaled here.
    std::function<bool(const TextureInfo& from, TextureInfo& to)> hostCopy;
    /// The host's transform of a whole texture into a cleared one through a source-to-destination matrix
    /// (its world transform suite), which turns and flips the tip as the host turns its own images.
    /// Without one, or when it fails, the tip is turned here.
    std::function<bool(const TextureInfo& from, TextureInfo& to, const PF_FloatMatrix& sourceToTarget)>
        hostTransform;
};

/// One row of the parametric tip: the brush colour inside the ellipse with the falloff of the shape.
void CreateColorTexture(TextureInfo& texture, int y, const BrushShape& shape, const BrushColor& color);
/// One row of a texture brush copied into the tip: falloff outside the inner radius, tint and colour shift.
void FeatherTextureBuffer(TextureInfo& texture, int y, const BrushShape& shape,
                          const ColourTreatment& colour);
/// One row of the placeholder of a missing texture brush: a cross and two circles.
void CreateDummyTexture(TextureInfo& texture, int y);
/// One row of alpha clamped to 0..1.
void FilterTextureBuffer(TextureInfo& texture, int y);
/// The tip texture, (int)(2R) square, turned by the angle (and flipped) about its centre.
void CreateBrushTexture(const BrushTextureRequest& request, TextureInfo& texture);
