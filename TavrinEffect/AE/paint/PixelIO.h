// Loading world pixels into float working pixels and storing them back: 8-bit channels 0..255, 16-bit
// channels 0..32768, float as is; stores clamp to [0, 1] and truncate.
#pragma once

#include <algorithm>

#include "FramePaintRender.h"
#include "ae/AE_Effect.h"

namespace tavrin {

template <class Pixel>
struct PixelIO;

template <>
struct PixelIO<PF_Pixel> {
    static PF_PixelFloat Load(const PF_Pixel& p) {
        return {p.alpha * kInverse255, p.red * kInverse255, p.green * kInverse255, p.blue * kInverse255};
    }
    static A_u_char Channel(float v) { return A_u_char(std::clamp(v, 0.0f, 1.0f) * 255.0f); }
    static void Store(PF_Pixel& p, const PF_PixelFloat& v) {
        p.red = Channel(v.red), p.green = Channel(v.green), p.blue = Channel(v.blue),
        p.alpha = Channel(v.alpha);
    }
};

template <>
struct PixelIO<PF_Pixel16> {
    static PF_PixelFloat Load(const PF_Pixel16& p) {
        return {p.alpha * kInverse32768, p.red * kInverse32768, p.green * kInverse32768,
                p.blue * kInverse32768};
    }
    static A_u_short Channel(float v) { return A_u_short(std::clamp(v, 0.0f, 1.0f) * 32768.0f); }
    static void Store(PF_Pixel16& p, const PF_PixelFloat& v) {
        p.red = Channel(v.red), p.green = Channel(v.green), p.blue = Channel(v.blue),
        p.alpha = Channel(v.alpha);
    }
};

template <>
struct PixelIO<PF_PixelFloat> {
    static PF_PixelFloat Load(const PF_PixelFloat& p) { return p; }
    static void Store(PF_PixelFloat& p, const PF_PixelFloat& v) { p = v; }
};

}  // namespace tavrin
