// Brush tip textures for the gallery previews and the cursor: parametric tips, texture brushes scaled to
// the brush size, the placeholder of a missing texture brush, turned and flipped about the centre.
#include <algorithm>
#include <cmath>

#include "brush/BrushTexture.h"
#include "foundation/OX_Matrix.h"
#include "foundation/OX_Transform2D.h"

namespace {

// Colours of the placeholder drawn by CreateDummyTexture, in PF_PixelFloat order with alpha first,
// so all three are opaque. The rings are written after the cross, so a ring wins wherever the two
// meet.
constexpr PF_PixelFloat kCrossColour = {1, 1, 0.5f, 0.2f};
constexpr PF_PixelFloat kOuterRingColour = {1, 0.2f, 0.5f, 0.1f};
constexpr PF_PixelFloat kInnerRingColour = {1, 0.1f, 0.2f, 0.5f};

// Calls row(texture, y) once for each row, from top to bottom. A texture with no height gets no
// calls.
template <class Row>
void ForRows(TextureInfo& texture, Row row) {
    for (int y = 0; y < texture.Height(); ++y) row(texture, y);
}

// Draws source into the cleared target through matrix m; over an empty pixel this is a copy.
void DrawInto(const TextureInfo& source, TextureInfo& target, const OX_Matrix3x3& m) {
    const OX_GenericImageBuffer from = source.View();
    OX_GenericImageBuffer to = target.View();
    Transform2DInfo job;
    job.source = &from;
    job.destination = &to;
    // The render area is the whole target, so every target pixel is filled from source through m.
    job.right = target.Width();
    job.bottom = target.Height();
    OXMatrixToAEMatrix3x3(m, job.matrix);
    OX_RenderTransform2DSingleThread(job);
}

// Stretches the brush to fill the target, with each axis scaled on its own and no turn, about the
// two centres. For example, a 100x50 brush drawn into 40x40 gives sx 0.4 and sy 0.8, and the brush
// centre (50, 25) lands on (20, 20).
void ScaledCopy(const TextureInfo& brush, TextureInfo& target) {
    // An empty brush leaves the target as it is and avoids dividing by a zero width.
    if (brush.Empty()) return;
    OX_Matrix3x3 m;
    const double sx = double(target.Width()) / brush.Width(), sy = double(target.Height()) / brush.Height();
    Transform_matrix3x3(target.Width() * 0.5, target.Height() * 0.5, sx, sy, 0.0, brush.Width() * 0.5,
                        brush.Height() * 0.5, 1.0, 1.0, &m);
    DrawInto(brush, target, m);
}

// Kinds 1 and 3 are drawn from the shape and colour. Kind 2 draws the placeholder when its brush
// is missing or empty, and otherwise copies the brush. Any other kind leaves the target untouched.
void DrawKind(const BrushTextureRequest& r, TextureInfo& target) {
    if (r.kind == 1 || r.kind == 3) {
        ForRows(target, [&](TextureInfo& t, int y) { CreateColorTexture(t, y, r.shape, r.color); });
    } else if (r.kind == 2 && (!r.brush || r.brush->Empty())) {
        ForRows(target, CreateDummyTexture);
    } else if (r.kind == 2) {
        // The host copy is tried first. ScaledCopy runs only when there is no host copy or it
        // returns false.
        if (!r.hostCopy || !r.hostCopy(*r.brush, target)) ScaledCopy(*r.brush, target);
        // Feathering runs only when the tip has a ramp or a tint is asked for. The request's
        // colour goes in as the tint colour.
        if (r.shape.innerRadius != r.shape.radius || r.colour.tintAmount > 0) {
            ColourTreatment colour = r.colour;
            colour.tintColor = r.color;
            ForRows(target, [&](TextureInfo& t, int y) { FeatherTextureBuffer(t, y, r.shape, colour); });
        }
    }
}

}  // namespace

void CreateColorTexture(TextureInfo& texture, int y, const BrushShape& shape, const BrushColor& color) {
    // The centre uses integer halves: a width of 7 gives cx = 3.
    const int cx = texture.Width() / 2, cy = texture.Height() / 2;
    const double flattening = RowFlattening(y, texture.Height(), shape.roundness);
    PF_PixelFloat* row = texture.Row(y);
    for (int x = 0; x < texture.Width(); ++x) {
        // Alpha starts at 1 so that ApplyFalloff scales it. When ApplyFalloff returns true, the
        // pixel keeps that alpha and takes the brush colour.
        row[x].alpha = 1;
        if (ApplyFalloff(row[x], std::hypot(double(x - cx), double(y - cy)) * flattening, shape))
            row[x] = {row[x].alpha, color.red, color.green, color.blue};
    }
}

void FeatherTextureBuffer(TextureInfo& texture, int y, const BrushShape& shape,
                          const ColourTreatment& colour) {
    // A copied texture gets the falloff, tint and colour shift of a stamp's own rows.
    RenderBrushAlphaAndTint(texture, y, shape, colour);
}

// Only alpha is reset, so the colour of an unmarked pixel stays. For a width of 20 (cx 10), the
// bars cover x 9..11 and y 9..11. The outer ring lies where 9 < d < 11 and the inner ring where 4
// < d < 6.
void CreateDummyTexture(TextureInfo& texture, int y) {
    const float cx = float(texture.Width() / 2), cy = float(texture.Height() / 2);
    PF_PixelFloat* row = texture.Row(y);
    const bool crossRow = cy - 2 < y && y < cy + 2;
    for (int x = 0; x < texture.Width(); ++x) {
        PF_PixelFloat& p = row[x];
        p.alpha = 0;
        if (crossRow || (cx - 2 < x && x < cx + 2)) p = kCrossColour;
        const float d = std::hypot(float(x) - cx, float(y) - cy);
        if (cx - 1 < d && d < cx + 1) p = kOuterRingColour;
        if (cx / 2 - 1 < d && d < cx / 2 + 1) p = kInnerRingColour;
    }
}

void FilterTextureBuffer(TextureInfo& texture, int y) {
    PF_PixelFloat* row = texture.Row(y);
    // Pulls alpha back into [0, 1] after a transform and leaves the colour as it is.
    for (int x = 0; x < texture.Width(); ++x) row[x].alpha = std::clamp(row[x].alpha, 0.0f, 1.0f);
}

void CreateBrushTexture(const BrushTextureRequest& r, TextureInfo& texture) {
    // Truncated: a radius of 10.7 gives a side of 21, and a radius under 0.5 gives 0, so nothing
    // is drawn.
    const int side = static_cast<int>(2 * r.shape.radius);
    texture.Create(side, side);
    if (texture.Empty()) return;
    if (r.angle == 0) {
        DrawKind(r, texture);
        return;
    }
    // A second texture of the same size holds the upright tip. The tip is then turned and flipped
    // into texture.
    TextureInfo upright(texture.Memory(), side, side);
    DrawKind(r, upright);
    OX_Matrix3x3 m;
    // Turned in place: the centre stays where it is.
    Transform_matrix3x3(&m, side * 0.5, side * 0.5, r.flipX > 0 ? -1.0 : 1.0, r.flipY > 0 ? -1.0 : 1.0,
                        r.angle, side, side, 1.0, 1.0);
    PF_FloatMatrix sourceToTarget;
    OXMatrixToAEMatrix3x3(m, sourceToTarget);
    // The host transform is tried first. The fallback clears the target before drawing.
    if (!r.hostTransform || !r.hostTransform(upright, texture, sourceToTarget)) {
        texture.Clear();
        DrawInto(upright, texture, m);
    }
    ForRows(texture, FilterTextureBuffer);
}
