// Loading world pixels into float working pixels and storing them back: 8-bit channels 0..255, 16-bit
// channels 0..32768, float as is; stores clamp to [0, 1] and truncate. A NaN (from a damaged file) is
// stored as 0 at every depth: converting it to an integer would be undefined.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "FramePaintRender.h"
#include "ae/AE_Effect.h"

namespace tavrin {

/// v clamped to [0, 1]; NaN gives 0.
inline float UnitChannel(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

/// Whether each channel of a and b differs by at most its threshold (thresholds given red, green, blue,
/// alpha): a difference equal to the threshold passes, and so does one that is not a number.
inline bool CheckRGBADiffForThreshold(const PF_PixelFloat& a, const PF_PixelFloat& b, float red, float green,
                                      float blue, float alpha) {
    const auto within = [](float x, float y, float threshold) { return !(std::fabs(x - y) > threshold); };
    return within(a.red, b.red, red) && within(a.green, b.green, green) && within(a.blue, b.blue, blue) &&
           within(a.alpha, b.alpha, alpha);
}

template <class Pixel>
struct PixelIO;

template <>
struct PixelIO<PF_Pixel> {
    static PF_PixelFloat Load(const PF_Pixel& p) {
        return {p.alpha * kInverse255, p.red * kInverse255, p.green * kInverse255, p.blue * kInverse255};
    }
    static A_u_char Channel(float v) { return A_u_char(UnitChannel(v) * 255.0f); }
    static void ConvertResultPixelToOutput(PF_Pixel& p, const PF_PixelFloat& v) {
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
    static A_u_short Channel(float v) { return A_u_short(UnitChannel(v) * 32768.0f); }
    static void ConvertResultPixelToOutput(PF_Pixel16& p, const PF_PixelFloat& v) {
        p.red = Channel(v.red), p.green = Channel(v.green), p.blue = Channel(v.blue),
        p.alpha = Channel(v.alpha);
    }
};

template <>
struct PixelIO<PF_PixelFloat> {
    static PF_PixelFloat Load(const PF_PixelFloat& p) { return p; }
    // All four channels in one compare and mask: a NaN lane, unequal to itself, keeps no bit (+0).
    static void ConvertResultPixelToOutput(PF_PixelFloat& p, const PF_PixelFloat& v) {
        using Lanes = float __attribute__((vector_size(16)));
        using Bits = std::int32_t __attribute__((vector_size(16)));
        static_assert(sizeof(PF_PixelFloat) == sizeof(Lanes));
        Lanes lanes;
        std::memcpy(&lanes, &v, sizeof lanes);
        const Bits kept = reinterpret_cast<Bits>(lanes) & (lanes == lanes);
        std::memcpy(&p, &kept, sizeof p);
    }
};

}  // namespace tavrin
