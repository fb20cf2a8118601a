/*
 * Builds and fetches brush stamps. CopyTexturePixels and GrabTextureFromBuffer fill a texture from
 * raw floats, another texture or an image buffer. TavrinRenderBrushInfo::CreateBrush keeps one
 * stamp, sized on its first call, and renders it row by row through RenderBrushAlphaAndTint, which
 * applies the roundness flattening, the hardness falloff, the tint and the HSV shift. A repeat
 * call with the same settings and neither fill nor texture returns the cached stamp.
 */
#include "brush/BrushTexture.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFlatRow = 10000000.0;

double Luminance(const PF_PixelFloat& p) {
    return 0.11 * double(p.blue) + 0.59 * double(p.green) + 0.3 * double(p.red);
}

struct Hsv {
    double h = 0, s = 0, v = 0;
};

Hsv ToHsv(const PF_PixelFloat& p) {
    const double r = p.red, g = p.green, b = p.blue;
    const double mx = std::max({r, g, b});
    const double delta = mx - std::min({r, g, b});
    // Hue in turns 0..1, value the largest channel, saturation the channels' spread over it; a
    // grey has no spread and gets hue and saturation 0.
    Hsv out{0, 0, mx};
    if (delta == 0) return out;
    out.s = delta / mx;
    if (mx == r) {
        out.h = (g - b) / (6 * delta);
        if (out.h < 0) out.h += 1;
    } else if (mx == g) {
        out.h = (b - r) / (6 * delta) + 1.0 / 3.0;
    } else {
        out.h = (r - g) / (6 * delta) + 2.0 / 3.0;
    }
    return out;
}

void FromHsv(const Hsv& c, PF_PixelFloat& p) {
    const int sector = static_cast<int>(std::floor(6 * c.h));
    const double f = 6 * c.h - sector;
    // Channels raised above 1 by saturation or lightness are capped here; a hue outside 0..1
    // leaves the pixel unchanged.
    const double s = std::min(c.s, 1.0), v = std::min(c.v, 1.0);
    const double lo = (1 - s) * v, down = (1 - s * f) * v, up = (1 - (1 - f) * s) * v;
    const double table[6][3] = {{v, up, lo},   {down, v, lo}, {lo, v, up},
                                {lo, down, v}, {up, lo, v},   {v, lo, down}};
    if (sector < 0 || sector > 5) return;
    p.red = float(table[sector][0]);
    p.green = float(table[sector][1]);
    p.blue = float(table[sector][2]);
}

}  // namespace

bool CopyTexturePixels(const float* pixels, int width, int height, TextureInfo& texture) {
    if (pixels == nullptr || width < 1 || height < 1) return false;
    if (texture.Create(width, height) != PF_Err_NONE) return false;
    for (int y = 0; y < height; ++y) {
        // Four floats per pixel in the order of PF_PixelFloat's members; the offset is computed in
        // size_t so the row start does not overflow int.
        const float* row = pixels + std::size_t(y) * std::size_t(width) * 4;
        for (int x = 0; x < width; ++x, row += 4) texture.At(x, y) = {row[0], row[1], row[2], row[3]};
    }
    return true;
}

bool CopyTexturePixels(const TextureInfo& from, TextureInfo& texture) {
    if (from.Empty() || texture.Create(from.Width(), from.Height()) != PF_Err_NONE) return false;
    for (int y = 0; y < from.Height(); ++y) std::copy_n(from.Row(y), from.Width(), texture.Row(y));
    return true;
}

double RowFlattening(int y, int height, float roundness) {
    const int cy = height / 2;
    // A one-pixel-high tip has no half height: its only row is the centre row.
    const double ry = cy == 0 ? 0.0 : std::abs(double(cy - y)) / cy;
    // The distance multiplier for row y: ry is the row's distance from the centre over the half
    // height, and rows at or beyond roundness of it lie outside the squashed tip and get kFlatRow,
    // pushing their pixels past the radius. At roundness 1 the result is 1, a circle; roundness
    // 0.5 and ry 0.25 give q 0.5, k 4/3 and 4/3 x 0.5 + 0.5, about 1.17.
    double k;
    if (roundness != 0.0f) {
        const double q = ry / roundness;
        k = q < 1 ? 1 / (1 - q * q) : kFlatRow;
    } else {
        // At roundness 0 only the centre row survives, with multiplier 0, so all of it is inside
        // the inner radius.
        k = ry == 0 ? 0.0 : kFlatRow;
    }
    return k * (1 - double(roundness)) + roundness;
}

bool ApplyFalloff(PF_PixelFloat& pixel, double d, const BrushShape& shape) {
    // Outside the radius the pixel is cleared, and false tells the caller to skip its colour.
    if (d > shape.radius) {
        pixel.alpha = 0;
        return false;
    }
    if (d > shape.innerRadius)
        pixel.alpha *= float(1 - (d - shape.innerRadius) / (shape.radius - shape.innerRadius));
    return true;
}

void ApplyTint(PF_PixelFloat& p, const BrushColor& c, float amount, std::int32_t mode) {
    // lum is taken once from the untinted pixel, so all three channels use the same value; amount
    // 0 keeps the pixel and 1 replaces it with the target.
    const double t = amount, keep = 1 - t, lum = Luminance(p);
    auto mix = [&](float& channel, double target) { channel = float(target * t + channel * keep); };
    const double cr = c.red, cg = c.green, cb = c.blue;
    switch (mode) {
        // Mode 3 mixes toward the tint colour, mode 2 toward it darkened by the pixel's luminance,
        // mode 1 toward it lifted to white as luminance rises; other modes change nothing.
        case 3:
            mix(p.red, cr), mix(p.green, cg), mix(p.blue, cb);
            break;
        case 2:
            mix(p.red, cr * lum), mix(p.green, cg * lum), mix(p.blue, cb * lum);
            break;
        case 1:
            mix(p.red, cr * (1 - lum) + lum), mix(p.green, cg * (1 - lum) + lum),
                mix(p.blue, cb * (1 - lum) + lum);
            break;
        default:
            break;
    }
}

void ShiftColour(PF_PixelFloat& pixel, float hue, float saturation, float lightness) {
    if (hue == 0 && saturation == 1 && lightness == 1) return;
    Hsv c = ToHsv(pixel);
    c.s *= saturation;
    c.v *= lightness;
    c.h += hue;
    // Into [0, 1): a full turn is no turn, and a hue of exactly 1 must still shift.
    while (c.h >= 1) c.h -= 1;
    while (c.h < 0) c.h += 1;
    FromHsv(c, pixel);
}

void RenderBrushAlphaAndTint(TextureInfo& stamp, int y, const BrushShape& shape,
                             const ColourTreatment& colour) {
    // Only row y is touched and rows do not depend on each other, so any split of rows gives the
    // same stamp; distances run from the integer centre (width / 2, height / 2) and are scaled by
    // the row's flattening.
    const int cx = stamp.Width() / 2, cy = stamp.Height() / 2;
    const double flattening = RowFlattening(y, stamp.Height(), shape.roundness);
    PF_PixelFloat* row = stamp.Row(y);
    for (int x = 0; x < stamp.Width(); ++x) {
        const double d = std::hypot(double(x - cx), double(y - cy)) * flattening;
        if (!ApplyFalloff(row[x], d, shape)) continue;
        if (colour.tintAmount > 0 && colour.tintColor)
            ApplyTint(row[x], *colour.tintColor, colour.tintAmount, colour.tintMode);
        ShiftColour(row[x], colour.hue, colour.saturation, colour.lightness);
    }
}

bool TavrinRenderBrushInfo::SameSettings(const Request& r) const {
    const ColourTreatment& a = r.colour;
    const ColourTreatment& b = m_colour;
    // The tint colour is compared by pointer, and a request without one matches any; size and
    // texture are not compared.
    return r.hardness == m_hardness && r.roundness == m_roundness && a.tintAmount == b.tintAmount &&
           a.tintMode == b.tintMode && a.hue == b.hue && a.saturation == b.saturation &&
           a.lightness == b.lightness && (!a.tintColor || a.tintColor == b.tintColor);
}

const TextureInfo& TavrinRenderBrushInfo::CreateBrush(const Request& r, const RowDriver& rows) {
    const bool existed = m_made;
    // Size and kind are fixed by the first call: a texture gives its dimensions and a radius of
    // half its width, otherwise a square of side ceil(2 x size), so size 2.5 gives 5 x 5 with
    // radius 2.5.
    if (!m_made) {
        if (r.texture) {
            m_stamp.Create(r.texture->Width(), r.texture->Height());
            m_stampRadius = r.texture->Width() * 0.5f;
        } else {
            const int side = static_cast<int>(std::ceil(2.0 * r.size));
            m_stamp.Create(side, side);
            m_stampRadius = r.size;
        }
        m_made = true;
        m_fromTexture = r.texture != nullptr;
    }
    // Texture pixels are copied in only when the texture has the stamp's dimensions.
    if (r.texture && r.texture->Width() == m_stamp.Width() && r.texture->Height() == m_stamp.Height())
        for (int y = 0; y < m_stamp.Height(); ++y)
            std::copy(r.texture->Row(y), r.texture->Row(y) + m_stamp.Width(), m_stamp.Row(y));
    if (r.fill) {
        // Built in PF_PixelFloat's alpha, red, green, blue order; a fill resets every pixel, so a
        // fill request always re-renders.
        const PF_PixelFloat fill{r.fill->alpha, r.fill->red, r.fill->green, r.fill->blue};
        for (int y = 0; y < m_stamp.Height(); ++y)
            std::fill(m_stamp.Row(y), m_stamp.Row(y) + m_stamp.Width(), fill);
    } else if (existed && !r.texture && SameSettings(r)) {
        return m_stamp;
    }
    m_hardness = r.hardness;
    m_roundness = r.roundness;
    m_colour = r.colour;
    const BrushShape shape{m_stampRadius, r.hardness * m_stampRadius, r.roundness};
    TextureInfo& stamp = m_stamp;
    const ColourTreatment colour = r.colour;
    rows(stamp.Height(), [&stamp, &shape, &colour](int first, int last) {
        for (int y = first; y < last; ++y) RenderBrushAlphaAndTint(stamp, y, shape, colour);
    });
    return m_stamp;
}

std::optional<RoundTip> TavrinRenderBrushInfo::AsRoundTip() const {
    if (!m_made || m_fromTexture || m_roundness != 1.0f || m_stamp.Empty()) return std::nullopt;
    const int cx = m_stamp.Width() / 2, cy = m_stamp.Height() / 2;
    // Fill, colour shift and falloff leave every pixel inside the tip with the centre's colour.
    return RoundTip{m_stampRadius, m_hardness * m_stampRadius, float(cx), float(cy), m_stamp.At(cx, cy)};
}

namespace {

struct Span {
    int start = 0, count = 0;
};

// The rectangle's extent on one axis, clipped to the image; a one-pixel request at the very edge keeps one.
// The extent is `size` long from centre - size / 2, so that an odd size (an odd-sized whole image, an odd
// brush size) keeps its last pixel.
Span ClipAxis(int centre, int size, int limit) {
    // Centre 2, size 6, limit 100 give first -1, start 0, end 5 and count 5.
    const int first = centre - size / 2;
    const int end = std::max(0, std::min(first + size, limit));
    const int start = std::max(0, std::min(first, limit));
    int count = end - start;
    if (start == end && size == 1) count += 1;
    return {start, count};
}

}  // namespace

void GrabTextureFromBuffer(const OX_GenericImageBuffer& world, TextureInfo& texture, int cx, int cy) {
    int w = texture.Width(), h = texture.Height();
    // An empty texture asks for the whole buffer, centred on its middle.
    if (w == 0 || h == 0) {
        w = world.Width();
        h = world.Height();
        cx = w / 2;
        cy = h / 2;
    }
    const Span xs = ClipAxis(cx, w, world.Width());
    const Span ys = ClipAxis(cy, h, world.Height());
    // A non-float buffer or an extent clipped to nothing leaves the texture empty.
    if (xs.count == 0 || ys.count == 0 || !world.IsFloat()) {
        texture.Create(0, 0);
        return;
    }
    texture.Create(xs.count, ys.count);
    // The one-pixel edge case has no source pixel to copy and stays clear.
    const int copyW = std::min(xs.count, world.Width() - xs.start);
    const int copyH = std::min(ys.count, world.Height() - ys.start);
    for (int y = 0; y < copyH; ++y)
        std::copy(world.GetPixelAddress(xs.start, ys.start + y),
                  world.GetPixelAddress(xs.start, ys.start + y) + copyW, texture.Row(y));
}
