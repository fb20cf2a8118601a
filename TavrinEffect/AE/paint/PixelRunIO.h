// Four consecutive pixels of one row loaded as float lanes (lane k = pixel k) and stored back, with the
// conversions of PixelIO done lane for lane so that a run rounds exactly as one pixel at a time. Same data
// contract as PixelIO: straight colour, channel order alpha, red, green, blue; 8-bit 0..255, 16-bit
// 0..32768, float as is; stores clamp to [0, 1] and truncate, NaN stores as 0. A pixel whose lane is not
// marked keeps its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FramePaintComposite.h"
#include "PixelIO.h"

namespace tavrin {

using IntLanes = int32_t __attribute__((vector_size(16)));
using UintLanes = uint32_t __attribute__((vector_size(16)));

/// The channels of four pixels, one lane a pixel.
struct PixelLanes {
    FloatLanes alpha, red, green, blue;
};

/// Four lanes of four floats each.
struct Columns {
    FloatLanes c0, c1, c2, c3;
};

/// Four rows of four floats turned into four columns (the transpose is its own inverse).
TAVRIN_PIXEL_INLINE Columns Transpose(FloatLanes r0, FloatLanes r1, FloatLanes r2, FloatLanes r3) {
    const FloatLanes low01 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
    const FloatLanes low23 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const FloatLanes high01 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
    const FloatLanes high23 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    return {__builtin_shufflevector(low01, low23, 0, 1, 4, 5),
            __builtin_shufflevector(low01, low23, 2, 3, 6, 7),
            __builtin_shufflevector(high01, high23, 0, 1, 4, 5),
            __builtin_shufflevector(high01, high23, 2, 3, 6, 7)};
}

TAVRIN_PIXEL_INLINE FloatLanes FloatsAt(const void* at) {
    FloatLanes v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

/// UnitChannel lane for lane: v clamped to [0, 1], NaN gives 0.
TAVRIN_PIXEL_INLINE FloatLanes UnitLanes(FloatLanes v) {
    const FloatLanes zero{}, one = zero + 1.0f;
    return v > 0.0f ? (v < 1.0f ? v : one) : zero;
}

/// Any depth: one pixel at a time through PixelIO.
template <class Pixel>
struct PixelRun {
    static PixelLanes Load(const Pixel* p) {
        PixelLanes v;
        for (int k = 0; k < 4; ++k) {
            const PF_PixelFloat o = PixelIO<Pixel>::Load(p[k]);
            v.alpha[k] = o.alpha, v.red[k] = o.red, v.green[k] = o.green, v.blue[k] = o.blue;
        }
        return v;
    }
    static void Store(Pixel* p, const PixelLanes& v, IntLanes marked) {
        for (int k = 0; k < 4; ++k)
            if (marked[k] != 0) PixelIO<Pixel>::Store(p[k], {v.alpha[k], v.red[k], v.green[k], v.blue[k]});
    }
};

/// Float pixels: four 16-byte rows, transposed.
template <>
struct PixelRun<PF_PixelFloat> {
    static PixelLanes Load(const PF_PixelFloat* p) {
        const Columns c = Transpose(FloatsAt(p), FloatsAt(p + 1), FloatsAt(p + 2), FloatsAt(p + 3));
        return {c.c0, c.c1, c.c2, c.c3};
    }
    static FloatLanes Clean(FloatLanes v) { return v == v ? v : FloatLanes{}; }
    static void Store(PF_PixelFloat* p, const PixelLanes& v, IntLanes marked) {
        const Columns rows = Transpose(Clean(v.alpha), Clean(v.red), Clean(v.green), Clean(v.blue));
        const FloatLanes row[4] = {rows.c0, rows.c1, rows.c2, rows.c3};
        for (int k = 0; k < 4; ++k) {
            const IntLanes keep = IntLanes{} + marked[k];
            const FloatLanes out = keep != 0 ? row[k] : FloatsAt(p + k);
            std::memcpy(p + k, &out, sizeof out);
        }
    }
};

/// 8-bit pixels: one 16-byte vector holds the four, a channel is a byte of each lane.
template <>
struct PixelRun<PF_Pixel> {
    static_assert(offsetof(PF_Pixel, alpha) == 0 && offsetof(PF_Pixel, blue) == 3);
    static UintLanes Bytes(const PF_Pixel* p) {
        UintLanes v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static FloatLanes Channel(UintLanes v, int shift) {
        return __builtin_convertvector(IntLanes((v >> shift) & 0xFFu), FloatLanes) * kInverse255;
    }
    static PixelLanes Load(const PF_Pixel* p) {
        const UintLanes v = Bytes(p);
        return {Channel(v, 0), Channel(v, 8), Channel(v, 16), Channel(v, 24)};
    }
    static UintLanes Byte(FloatLanes v) {
        return UintLanes(__builtin_convertvector(UnitLanes(v) * 255.0f, IntLanes));
    }
    static void Store(PF_Pixel* p, const PixelLanes& v, IntLanes marked) {
        const UintLanes packed = Byte(v.alpha) | Byte(v.red) << 8 | Byte(v.green) << 16 | Byte(v.blue) << 24;
        const UintLanes out = marked != 0 ? packed : Bytes(p);
        std::memcpy(p, &out, sizeof out);
    }
};

}  // namespace tavrin
