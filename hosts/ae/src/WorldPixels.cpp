/*
 * Pixel loops behind the host's world suites. A PixelView addresses pixels through rowBytes and a
 * depth code (1 is 4-byte 8-bit, 2 is 8-byte 16-bit, otherwise 16-byte float), and At offsets
 * coordinates by the view's left and top. Each pixel is loaded into a PF_PixelFloat on 0..1,
 * combined in straight colour by InFront, MultiplyNotAlpha or AlphaAdd, then stored back clamped
 * and rounded. The placement and transform functions walk destination pixels and map each back to
 * a source point, sampling the nearest source pixel or, in TransformPixels, optionally a bilinear
 * mix.
 */
#include "WorldPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ae/AE_Effect.h"

namespace aehost {

namespace {

int PixelBytes(int depth) {
    // Any depth other than 1 or 2 is treated as float.
    return depth == 1 ? 4 : depth == 2 ? 8 : 16;
}

unsigned char* At(const PixelView& v, int x, int y) {
    // The row offset is computed in 64 bits so large worlds do not overflow int; x and y are
    // relative to the view's corner.
    return v.data + v.rowBytes * (v.top + y) + std::int64_t(v.left + x) * PixelBytes(v.depth);
}

template <class Pixel>
struct Channels;
template <>
struct Channels<PF_Pixel> {
    static constexpr float kMax = 255.0f;
};
template <>
struct Channels<PF_Pixel16> {
    // 16-bit channels top out at 32768, not 65535.
    static constexpr float kMax = 32768.0f;
};

template <class Pixel>
PF_PixelFloat Load(const Pixel& p) {
    constexpr float m = Channels<Pixel>::kMax;
    return {p.alpha / m, p.red / m, p.green / m, p.blue / m};
}
template <>
PF_PixelFloat Load(const PF_PixelFloat& p) {
    return p;
}

// The host rounds to the nearest level when it writes integer pixels.
template <class Pixel>
void Store(Pixel& p, const PF_PixelFloat& v) {
    constexpr float m = Channels<Pixel>::kMax;
    using C = decltype(p.alpha);
    // Values are clamped to 0..1 before scaling; e.g. 0.5 in 8-bit gives 127.5, which lround makes
    // 128.
    const auto c = [](float x) { return C(std::lround(std::clamp(x, 0.0f, 1.0f) * m)); };
    p = {c(v.alpha), c(v.red), c(v.green), c(v.blue)};
}
template <>
void Store(PF_PixelFloat& p, const PF_PixelFloat& v) {
    p = v;
}

// The three modes on straight colour; s is the source alpha times the opacity.
void InFront(PF_PixelFloat& d, const PF_PixelFloat& src, float s) {
    if (s == 0.0f) return;
    // With s positive the new alpha is at least s, so the divisions are defined; e.g. s 0.5 over
    // alpha 0.5 gives alpha 0.75 and dst colour weighted 0.25 against source 0.5.
    const float alpha = s + d.alpha * (1.0f - s);
    const float keep = d.alpha * (1.0f - s);
    d = {alpha, (src.red * s + d.red * keep) / alpha, (src.green * s + d.green * keep) / alpha,
         (src.blue * s + d.blue * keep) / alpha};
}
void MultiplyNotAlpha(PF_PixelFloat& d, float s) {
    // Only alpha changes; the colour channels keep their values.
    d.alpha *= 1.0f - s;
}
void AlphaAdd(PF_PixelFloat& d, const PF_PixelFloat& src, float s) {
    const float sum = d.alpha + s;
    // Both clear: nothing to add, and the colour divisions would be by zero.
    if (sum == 0.0f) return;
    // Alpha saturates at 1, while colour is still weighted by the unclamped sum.
    d = {std::min(1.0f, sum), (d.red * d.alpha + src.red * s) / sum,
         (d.green * d.alpha + src.green * s) / sum, (d.blue * d.alpha + src.blue * s) / sum};
}

template <class Pixel>
void TransferRows(const PixelView& src, const PixelView& dst, int mode, float opacity) {
    for (int y = 0; y < dst.height; ++y) {
        // Both rows are indexed with dst's width and height, so src is read over the same extent.
        const auto* s = reinterpret_cast<const Pixel*>(At(src, 0, y));
        auto* d = reinterpret_cast<Pixel*>(At(dst, 0, y));
        for (int x = 0; x < dst.width; ++x) {
            const PF_PixelFloat in = Load(s[x]);
            PF_PixelFloat out = Load(d[x]);
            const float a = in.alpha * opacity;
            // Mode codes 2, 19 and 22 are the ones TransferPixels lists; any other code stores dst
            // back as loaded.
            if (mode == 2) InFront(out, in, a);
            if (mode == 19) MultiplyNotAlpha(out, a);
            if (mode == 22) AlphaAdd(out, in, a);
            Store(d[x], out);
        }
    }
}

PF_PixelFloat LoadAny(const unsigned char* p, int depth) {
    // Depth 3 and any other value are read as float pixels.
    if (depth == 1) return Load(*reinterpret_cast<const PF_Pixel*>(p));
    if (depth == 2) return Load(*reinterpret_cast<const PF_Pixel16*>(p));
    return *reinterpret_cast<const PF_PixelFloat*>(p);
}

void StoreAny(unsigned char* p, int depth, const PF_PixelFloat& v) {
    if (depth == 1) return Store(*reinterpret_cast<PF_Pixel*>(p), v);
    if (depth == 2) return Store(*reinterpret_cast<PF_Pixel16*>(p), v);
    *reinterpret_cast<PF_PixelFloat*>(p) = v;
}

}  // namespace

void ConvertDownsampled(const PixelView& src, const PixelView& dst, int stepX, int stepY) {
    // Point sampling with no filtering: every stepX-th and stepY-th source pixel, converted
    // between the two depths.
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x)
            StoreAny(At(dst, x, y), dst.depth, LoadAny(At(src, x * stepX, y * stepY), src.depth));
}

namespace {

// dst pixel (x, y) gets source point (sx, sy) in front of it, when that point lies in the source.
void PlaceSample(const PixelView& src, const PixelView& dst, int x, int y, double sx, double sy) {
    // Written as a negated test so NaN coordinates are skipped too.
    if (!(sx >= 0 && sy >= 0 && sx < src.width && sy < src.height)) return;
    const PF_PixelFloat in = LoadAny(At(src, int(sx), int(sy)), src.depth);
    PF_PixelFloat out = LoadAny(At(dst, x, y), dst.depth);
    // Composited at the source pixel's own alpha; there is no opacity here.
    InFront(out, in, in.alpha);
    StoreAny(At(dst, x, y), dst.depth, out);
}

}  // namespace

void PlaceInFront(const PixelView& src, const PixelView& dst, const Placement2D& m, int stepX, int stepY) {
    // A singular 2x2 part has no inverse, so nothing is drawn.
    const double det = m.a * m.d - m.b * m.c;
    if (det == 0) return;
    for (int y = 0; y < dst.height; ++y) {
        for (int x = 0; x < dst.width; ++x) {
            // The destination pixel is scaled to full resolution and the translation removed
            // before the inverse 2x2 is applied; e.g. a = d = 2 with no translation maps dst (10,
            // 4) at step 1 to source (5, 2).
            const double px = double(x) * stepX - m.tx, py = double(y) * stepY - m.ty;
            PlaceSample(src, dst, x, y, std::floor((px * m.d - py * m.c) / det),
                        std::floor((py * m.a - px * m.b) / det));
        }
    }
}

void PlaceInFrontProjected(const PixelView& src, const PixelView& dst, const Projection2D& p, int stepX,
                           int stepY) {
    const auto& m = p.toSource;
    for (int y = 0; y < dst.height; ++y) {
        for (int x = 0; x < dst.width; ++x) {
            const double px = double(x) * stepX, py = double(y) * stepY;
            const double w = px * m[0][2] + py * m[1][2] + m[2][2];
            // Non-positive w lies behind the camera; the negated form skips NaN as well.
            if (!(w > 0)) continue;
            PlaceSample(src, dst, x, y, std::floor((px * m[0][0] + py * m[1][0] + m[2][0]) / w),
                        std::floor((px * m[0][1] + py * m[1][1] + m[2][1]) / w));
        }
    }
}

namespace {

PF_PixelFloat SourcePixel(const PixelView& src, int x, int y) {
    // Outside the source reads as clear black, so bilinear edges fade out.
    if (x < 0 || y < 0 || x >= src.width || y >= src.height) return {0, 0, 0, 0};
    return LoadAny(At(src, x, y), src.depth);
}

// Bilinear on colour weighted by alpha, so clear pixels lend no colour to the edge.
PF_PixelFloat SampleBilinear(const PixelView& src, double u, double v) {
    // Pixel centres sit at half-integers; e.g. u = 3.75 gives fx 3 and tx 0.25, mixing pixels 3
    // and 4 at 0.75 and 0.25.
    const double fx = std::floor(u - 0.5), fy = std::floor(v - 0.5);
    const double tx = u - 0.5 - fx, ty = v - 0.5 - fy;
    PF_PixelFloat sum{0, 0, 0, 0};
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const PF_PixelFloat p = SourcePixel(src, int(fx) + i, int(fy) + j);
            // Each weight includes the pixel's alpha, so sum accumulates premultiplied colour and
            // sum.alpha is the filtered alpha.
            const float w = float((i ? tx : 1 - tx) * (j ? ty : 1 - ty)) * p.alpha;
            sum = {sum.alpha + w, sum.red + p.red * w, sum.green + p.green * w, sum.blue + p.blue * w};
        }
    }
    if (sum.alpha <= 0) return {0, 0, 0, 0};
    // Dividing by the total weight turns the premultiplied sum back into straight colour.
    return {sum.alpha, sum.red / sum.alpha, sum.green / sum.alpha, sum.blue / sum.alpha};
}

}  // namespace

void TransformPixels(const PixelView& src, const PixelView& dst, const double m[3][3], bool bilinear,
                     bool copy, float opacity) {
    for (int y = 0; y < dst.height; ++y) {
        for (int x = 0; x < dst.width; ++x) {
            // The pixel centre in world coordinates, taking in the destination view's corner.
            const double px = dst.left + x + 0.5, py = dst.top + y + 0.5;
            const double u = px * m[0][0] + py * m[1][0] + m[2][0], v = px * m[0][1] + py * m[1][1] + m[2][1];
            const PF_PixelFloat in = bilinear ? SampleBilinear(src, u, v)
                                              : SourcePixel(src, int(std::floor(u)), int(std::floor(v)));
            PF_PixelFloat out = in;
            // Copy writes the sample as is, alpha included, so outside the source becomes clear.
            if (!copy) {
                out = LoadAny(At(dst, x, y), dst.depth);
                InFront(out, in, in.alpha * opacity);
            }
            StoreAny(At(dst, x, y), dst.depth, out);
        }
    }
}

void CopyScaled(const PixelView& src, const PixelView& dst) {
    const int bytes = PixelBytes(dst.depth);
    for (int y = 0; y < dst.height; ++y) {
        // Centre-to-centre mapping; e.g. source height 10 to 4 rows picks rows 1, 3, 6 and 8.
        const int sy = int((std::int64_t(y) * 2 + 1) * src.height / (std::int64_t(dst.height) * 2));
        for (int x = 0; x < dst.width; ++x) {
            const int sx = int((std::int64_t(x) * 2 + 1) * src.width / (std::int64_t(dst.width) * 2));
            // Raw bytes sized by dst's depth, so both views must share that depth.
            std::memcpy(At(dst, x, y), At(src, sx, sy), size_t(bytes));
        }
    }
}

void TransferPixels(const PixelView& src, const PixelView& dst, int mode, float opacity) {
    // Depths other than 1, 2 and 3 draw nothing.
    switch (dst.depth) {
        case 1:
            return TransferRows<PF_Pixel>(src, dst, mode, opacity);
        case 2:
            return TransferRows<PF_Pixel16>(src, dst, mode, opacity);
        case 3:
            return TransferRows<PF_PixelFloat>(src, dst, mode, opacity);
    }
}

}  // namespace aehost
