// Four (or eight) consecutive pixels of one row loaded as float lanes (lane k = pixel k) and stored back,
// with the conversions of PixelIO done lane for lane so that a run rounds exactly as one pixel at a time.
// Same data contract as PixelIO: straight colour, channel order alpha, red, green, blue; 8-bit 0..255, 16-bit
// 0..32768, float as is; stores clamp to [0, 1] and truncate, NaN stores as 0. A pixel whose lane is not
// marked keeps its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "FramePaintComposite.h"
#include "PixelIO.h"

namespace tavrin {

// Internal linkage: the AVX2 and AVX-512 walks keep their copies of these in their own files (see
// FramePaintWalk.h).
namespace {

using IntLanes = int32_t __attribute__((vector_size(16)));
using UintLanes = uint32_t __attribute__((vector_size(16)));

/// The vector types of N lanes: 4 (SSE) or 8 (AVX2 or AVX-512, built only where the walk is compiled for
/// them).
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

/// Four rows of four floats turned into four columns (the transpose is its own inverse). With eight lanes
/// each 128-bit half is transposed on its own: rows that hold record k and record k + 4 give columns of
/// eight in record order, with no shuffle across the halves.
template <class V>
TAVRIN_PIXEL_INLINE ColumnsOf<sizeof(V) / sizeof(float)> Transpose(V r0, V r1, V r2, V r3) {
    if constexpr (sizeof(V) == 32) {
        const V low01 = __builtin_shufflevector(r0, r1, 0, 8, 1, 9, 4, 12, 5, 13);
        const V low23 = __builtin_shufflevector(r2, r3, 0, 8, 1, 9, 4, 12, 5, 13);
        const V high01 = __builtin_shufflevector(r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);
        const V high23 = __builtin_shufflevector(r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);
        return {__builtin_shufflevector(low01, low23, 0, 1, 8, 9, 4, 5, 12, 13),
                __builtin_shufflevector(low01, low23, 2, 3, 10, 11, 6, 7, 14, 15),
                __builtin_shufflevector(high01, high23, 0, 1, 8, 9, 4, 5, 12, 13),
                __builtin_shufflevector(high01, high23, 2, 3, 10, 11, 6, 7, 14, 15)};
    } else {
        const V low01 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
        const V low23 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
        const V high01 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
        const V high23 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
        return {__builtin_shufflevector(low01, low23, 0, 1, 4, 5),
                __builtin_shufflevector(low01, low23, 2, 3, 6, 7),
                __builtin_shufflevector(high01, high23, 0, 1, 4, 5),
                __builtin_shufflevector(high01, high23, 2, 3, 6, 7)};
    }
}

TAVRIN_PIXEL_INLINE FloatLanes FloatsAt(const void* at) {
    FloatLanes v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

/// Row k of N records of four floats for Transpose (`at(k)`: where record k's floats lie): record k, and
/// record k + 4 in the upper half with eight lanes.
template <int N, class At>
TAVRIN_PIXEL_INLINE FloatsOf<N> RowAt(At at, int k) {
    if constexpr (N == 8) {
        return Join(FloatsAt(at(k)), FloatsAt(at(k + 4)));
    } else {
        return FloatsAt(at(k));
    }
}

/// N records of four floats as four columns of N lanes.
template <int N, class At>
TAVRIN_PIXEL_INLINE ColumnsOf<N> ColumnsOfRecords(At at) {
    return Transpose(RowAt<N>(at, 0), RowAt<N>(at, 1), RowAt<N>(at, 2), RowAt<N>(at, 3));
}

/// Whether every lane is set (lanes are 0 or all ones): one sign-bit mask where the build has it.
template <class Ints>
TAVRIN_PIXEL_INLINE bool AllLanesSet(Ints marked) {
    constexpr int kLanes = sizeof(Ints) / sizeof(int32_t);
#if defined(__AVX__)
    if constexpr (kLanes == 8) return _mm256_movemask_ps(_mm256_castsi256_ps(__m256i(marked))) == 0xFF;
#endif
#if defined(__SSE2__)
    if constexpr (kLanes == 4) return _mm_movemask_ps(_mm_castsi128_ps(__m128i(marked))) == 0xF;
#endif
    uint64_t words[kLanes / 2];
    std::memcpy(words, &marked, sizeof words);
    uint64_t all = ~uint64_t(0);
    for (uint64_t w : words) all &= w;
    return all == ~uint64_t(0);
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
            if (marked[k] != 0)
                PixelIO<Pixel>::ConvertResultPixelToOutput(p[k],
                                                           {v.alpha[k], v.red[k], v.green[k], v.blue[k]});
    }
};

/// Float pixels: rows of 16 bytes, transposed (eight lanes: each half on its own, see Transpose).
template <int N>
struct PixelRun<PF_PixelFloat, N> {
    TAVRIN_PIXEL_INLINE static PixelLanesOf<N> Load(const PF_PixelFloat* p) {
        const ColumnsOf<N> c = ColumnsOfRecords<N>([p](int k) { return p + k; });
        return {c.c0, c.c1, c.c2, c.c3};
    }
    TAVRIN_PIXEL_INLINE static FloatsOf<N> Clean(FloatsOf<N> v) { return v == v ? v : FloatsOf<N>{}; }
    // Row k of a transposed store: pixel k, and pixel k + 4 from the upper half with eight lanes.
    TAVRIN_PIXEL_INLINE static void StoreRow(PF_PixelFloat* p, int k, FloatsOf<N> row) {
        if constexpr (N == 8) {
            const FloatLanes low = HalfOf<0>(row), high = HalfOf<1>(row);
            std::memcpy(p + k, &low, sizeof low);
            std::memcpy(p + k + 4, &high, sizeof high);
        } else {
            std::memcpy(p + k, &row, sizeof row);
        }
    }
    TAVRIN_PIXEL_INLINE static void Store(PF_PixelFloat* p, const PixelLanesOf<N>& v, IntsOf<N> marked) {
        const ColumnsOf<N> rows = Transpose(Clean(v.alpha), Clean(v.red), Clean(v.green), Clean(v.blue));
        const FloatsOf<N> row[4] = {rows.c0, rows.c1, rows.c2, rows.c3};
        // Usually every pixel of a run is written: then no pixel needs its old bytes.
        if (AllLanesSet(marked)) {
            for (int k = 0; k < 4; ++k) StoreRow(p, k, row[k]);
            return;
        }
        for (int k = 0; k < 4; ++k) {
            IntsOf<N> keep;  // the mark of each lane's pixel (k, or k + 4 in the upper half)
            for (int j = 0; j < N; ++j) keep[j] = marked[k + j / 4 * 4];
            const FloatsOf<N> old = RowAt<N>([p](int j) { return p + j; }, k);
            StoreRow(p, k, keep != 0 ? row[k] : old);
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
