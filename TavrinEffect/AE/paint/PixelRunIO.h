// Four (or eight) consecutive pixels of one row loaded as float lanes (lane k = pixel k) and stored back,
// with the conversions of PixelIO done lane for lane so that a run rounds exactly as one pixel at a time.
// Same data contract as PixelIO: straight colour, channel order alpha, red, green, blue; 8-bit 0..255, 16-bit
// 0..32768, float as is; stores clamp to [0, 1] and truncate, NaN stores as 0. A pixel whose lane is not
// marked keeps its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FramePaintComposite.h"
#include "PixelIO.h"

namespace tavrin {

// Internal linkage: the AVX2 walk's copies of these stay in its own file (see FramePaintWalk.h).
namespace {

using IntLanes = int32_t __attribute__((vector_size(16)));
using UintLanes = uint32_t __attribute__((vector_size(16)));

/// The vector types of N lanes: 4 (SSE) or 8 (AVX2, built only where the walk is compiled for it).
template <int N>
struct LaneTypes;
template <>
struct LaneTypes<4> {
    using Float = FloatLanes;
    using Int = IntLanes;
    using Uint = UintLanes;
};
template <>
struct LaneTypes<8> {
    using Float = float __attribute__((vector_size(32)));
    using Int = int32_t __attribute__((vector_size(32)));
    using Uint = uint32_t __attribute__((vector_size(32)));
};
template <int N>
using FloatsOf = typename LaneTypes<N>::Float;
template <int N>
using IntsOf = typename LaneTypes<N>::Int;
template <int N>
using UintsOf = typename LaneTypes<N>::Uint;

/// The channels of N pixels, one lane a pixel.
template <int N>
struct PixelLanesOf {
    FloatsOf<N> alpha, red, green, blue;
};
using PixelLanes = PixelLanesOf<4>;

/// Four lanes of N floats each.
template <int N>
struct ColumnsOf {
    FloatsOf<N> c0, c1, c2, c3;
};
using Columns = ColumnsOf<4>;

/// Two vectors of four lanes as one of eight, and back.
template <class V>
TAVRIN_PIXEL_INLINE auto Join(V low, V high) {
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}
template <int Half, class V>
TAVRIN_PIXEL_INLINE auto HalfOf(V v) {
    return __builtin_shufflevector(v, v, 4 * Half, 4 * Half + 1, 4 * Half + 2, 4 * Half + 3);
}
template <int N>
TAVRIN_PIXEL_INLINE ColumnsOf<2 * N> Join(const ColumnsOf<N>& low, const ColumnsOf<N>& high) {
    return {Join(low.c0, high.c0), Join(low.c1, high.c1), Join(low.c2, high.c2), Join(low.c3, high.c3)};
}
template <int Half>
TAVRIN_PIXEL_INLINE PixelLanes HalfOf(const PixelLanesOf<8>& v) {
    return {HalfOf<Half>(v.alpha), HalfOf<Half>(v.red), HalfOf<Half>(v.green), HalfOf<Half>(v.blue)};
}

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
template <class V>
TAVRIN_PIXEL_INLINE V UnitLanes(V v) {
    const V zero{}, one = zero + 1.0f;
    return v > 0.0f ? (v < 1.0f ? v : one) : zero;
}

/// Any depth: one pixel at a time through PixelIO.
template <class Pixel, int N = 4>
struct PixelRun {
    TAVRIN_PIXEL_INLINE static PixelLanesOf<N> Load(const Pixel* p) {
        PixelLanesOf<N> v;
        for (int k = 0; k < N; ++k) {
            const PF_PixelFloat o = PixelIO<Pixel>::Load(p[k]);
            v.alpha[k] = o.alpha, v.red[k] = o.red, v.green[k] = o.green, v.blue[k] = o.blue;
        }
        return v;
    }
    TAVRIN_PIXEL_INLINE static void Store(Pixel* p, const PixelLanesOf<N>& v, IntsOf<N> marked) {
        for (int k = 0; k < N; ++k)
            if (marked[k] != 0) PixelIO<Pixel>::Store(p[k], {v.alpha[k], v.red[k], v.green[k], v.blue[k]});
    }
};

/// Float pixels: four 16-byte rows, transposed; eight as two fours.
template <int N>
struct PixelRun<PF_PixelFloat, N> {
    TAVRIN_PIXEL_INLINE static PixelLanesOf<N> Load(const PF_PixelFloat* p) {
        if constexpr (N == 8) {
            using Half = PixelRun<PF_PixelFloat, N / 2>;
            const PixelLanesOf<N / 2> low = Half::Load(p), high = Half::Load(p + N / 2);
            return {Join(low.alpha, high.alpha), Join(low.red, high.red), Join(low.green, high.green),
                    Join(low.blue, high.blue)};
        } else {
            const Columns c = Transpose(FloatsAt(p), FloatsAt(p + 1), FloatsAt(p + 2), FloatsAt(p + 3));
            return {c.c0, c.c1, c.c2, c.c3};
        }
    }
    TAVRIN_PIXEL_INLINE static FloatLanes Clean(FloatLanes v) { return v == v ? v : FloatLanes{}; }
    // Whether every lane is marked (lanes are 0 or all ones): both halves' bits all set.
    TAVRIN_PIXEL_INLINE static bool AllMarked(IntLanes marked) {
        uint64_t halves[2];
        std::memcpy(halves, &marked, sizeof halves);
        return (halves[0] & halves[1]) == ~uint64_t(0);
    }
    TAVRIN_PIXEL_INLINE static void Store(PF_PixelFloat* p, const PixelLanesOf<N>& v, IntsOf<N> marked) {
        if constexpr (N == 8) {
            using Half = PixelRun<PF_PixelFloat, N / 2>;
            Half::Store(p, HalfOf<0>(v), HalfOf<0>(marked));
            Half::Store(p + N / 2, HalfOf<1>(v), HalfOf<1>(marked));
        } else {
            const Columns rows = Transpose(Clean(v.alpha), Clean(v.red), Clean(v.green), Clean(v.blue));
            const FloatLanes row[4] = {rows.c0, rows.c1, rows.c2, rows.c3};
            // Usually every pixel of a run is written: then no pixel needs its old bytes.
            if (AllMarked(marked)) {
                std::memcpy(p, row, sizeof row);
                return;
            }
            for (int k = 0; k < 4; ++k) {
                const IntLanes keep = IntLanes{} + marked[k];
                const FloatLanes out = keep != 0 ? row[k] : FloatsAt(p + k);
                std::memcpy(p + k, &out, sizeof out);
            }
        }
    }
};

/// 8-bit pixels: one vector holds them all, a channel is a byte of each lane.
template <int N>
struct PixelRun<PF_Pixel, N> {
    static_assert(offsetof(PF_Pixel, alpha) == 0 && offsetof(PF_Pixel, blue) == 3);
    TAVRIN_PIXEL_INLINE static UintsOf<N> Bytes(const PF_Pixel* p) {
        UintsOf<N> v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    TAVRIN_PIXEL_INLINE static FloatsOf<N> Channel(UintsOf<N> v, int shift) {
        return __builtin_convertvector(IntsOf<N>((v >> shift) & 0xFFu), FloatsOf<N>) * kInverse255;
    }
    TAVRIN_PIXEL_INLINE static PixelLanesOf<N> Load(const PF_Pixel* p) {
        const UintsOf<N> v = Bytes(p);
        return {Channel(v, 0), Channel(v, 8), Channel(v, 16), Channel(v, 24)};
    }
    TAVRIN_PIXEL_INLINE static UintsOf<N> Byte(FloatsOf<N> v) {
        return UintsOf<N>(__builtin_convertvector(UnitLanes(v) * 255.0f, IntsOf<N>));
    }
    TAVRIN_PIXEL_INLINE static void Store(PF_Pixel* p, const PixelLanesOf<N>& v, IntsOf<N> marked) {
        const UintsOf<N> packed = Byte(v.alpha) | Byte(v.red) << 8 | Byte(v.green) << 16 | Byte(v.blue) << 24;
        const UintsOf<N> out = marked != 0 ? packed : Bytes(p);
        std::memcpy(p, &out, sizeof out);
    }
};

}  // namespace

}  // namespace tavrin
