// The kernel of GlimmetDrawFour.h over plain values, included by the baseline build and by the AVX2 build
// (GlimmetDrawFourAvx2.cpp), each compiled with -ffp-contract=off so that every lane rounds as the one-pixel
// code does. Everything here has internal linkage: the AVX2 object must define its entry alone.
//
// Pixels are straight float, channel order alpha, red, green, blue; the quads' colours red, green, blue,
// alpha.
#pragma once

#include <cstring>

#include "GlimmetDrawFour.h"

namespace tavrin {
namespace {

// Four lanes: one value of each of four pixels, or the four channels of one pixel; eight: two pixels'
// channels side by side.
using Lanes = float __attribute__((vector_size(16)));
using Mask = int32_t __attribute__((vector_size(16)));
using Pair = float __attribute__((vector_size(32)));
using PairMask = int32_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Lanes Pick(Mask mask, Lanes yes, Lanes no) {
    return mask ? yes : no;
}

// Rows a, b, c, d become columns: a holds lane 0 of each, and so on.
[[gnu::always_inline]] inline void Transpose(Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
    const Lanes ab01 = __builtin_shuffle(a, b, Mask{0, 4, 1, 5}),
                ab23 = __builtin_shuffle(a, b, Mask{2, 6, 3, 7});
    const Lanes cd01 = __builtin_shuffle(c, d, Mask{0, 4, 1, 5}),
                cd23 = __builtin_shuffle(c, d, Mask{2, 6, 3, 7});
    a = __builtin_shuffle(ab01, cd01, Mask{0, 1, 4, 5}), b = __builtin_shuffle(ab01, cd01, Mask{2, 3, 6, 7});
    c = __builtin_shuffle(ab23, cd23, Mask{0, 1, 4, 5}), d = __builtin_shuffle(ab23, cd23, Mask{2, 3, 6, 7});
}

// Two pixels' channels side by side, and apart again (in registers).
#define TAVRIN_JOIN(low, high) __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7)
#define TAVRIN_LOW(pair) __builtin_shufflevector(pair, pair, 0, 1, 2, 3)
#define TAVRIN_HIGH(pair) __builtin_shufflevector(pair, pair, 4, 5, 6, 7)

// TavrinQuadCache::BlendSums of lanes `lane` and `lane` + 1 side by side: the same products and sums in the
// same order, two lanes an operation.
[[gnu::always_inline]] inline void BlendSumsOfTwo(const TavrinFourReads& reads, int lane, Pair& colourSum,
                                                  Pair& strengthSum) {
    const TavrinQuadCache &p = *reads.quads[lane], &q = *reads.quads[lane + 1];
    const float fu = reads.fu[lane], fv = reads.fv[lane], gu = 1 - fu, gv = 1 - fv;
    const float hu = reads.fu[lane + 1], hv = reads.fv[lane + 1], ku = 1 - hu, kv = 1 - hv;
    const Pair weights = Pair{gu, gu, fu, fu, ku, ku, hu, hu} * Pair{gv, fv, gv, fv, kv, hv, kv, hv};
    colourSum = Pair{}, strengthSum = Pair{};
    for (int i = 0; i < 4; ++i) {
        const Pair w = __builtin_shuffle(weights, PairMask{i, i, i, i, 4 + i, 4 + i, 4 + i, 4 + i});
        colourSum += w * TAVRIN_JOIN(p.colour[i], q.colour[i]);
        strengthSum += w * TAVRIN_JOIN(p.strength[i], q.strength[i]);
    }
}

// The four lanes' blends, one value of each lane per vector: colour over the sum of weights, the strength
// not divided, as BlendPaint makes each; `painted` where the weights do not sum to 0.
struct FourPaint {
    Lanes red, green, blue, alpha, strength;
    Mask painted;
};

[[gnu::always_inline]] inline FourPaint BlendFour(const TavrinFourReads& reads) {
    Pair colour01, strength01, colour23, strength23;
    BlendSumsOfTwo(reads, 0, colour01, strength01);
    BlendSumsOfTwo(reads, 2, colour23, strength23);
    Lanes colour[4] = {TAVRIN_LOW(colour01), TAVRIN_HIGH(colour01), TAVRIN_LOW(colour23),
                       TAVRIN_HIGH(colour23)};
    Lanes strength[4] = {TAVRIN_LOW(strength01), TAVRIN_HIGH(strength01), TAVRIN_LOW(strength23),
                         TAVRIN_HIGH(strength23)};
    Transpose(colour[0], colour[1], colour[2], colour[3]);
    Transpose(strength[0], strength[1], strength[2], strength[3]);
    const Lanes total = strength[1];
    const Lanes scale = 1.0f / total;
    return {colour[0] * scale, colour[1] * scale, colour[2] * scale,
            colour[3] * scale, strength[0],       total != 0.0f};
}

// Draw in lanes at weight aw (paint alpha x weight): the paint alone at the source's alpha where it starts
// alone, else CompositeNormal (nothing where the union of alphas is 0, the paint where the base's alpha is
// 0, else the mix) with the alpha held to the source's. One value of each pixel per vector.
[[gnu::always_inline]] inline void DrawLanes(const FourPaint& paint, Lanes aw, const Lanes (&base)[4],
                                             Lanes sourceAlpha, Mask alone, Lanes (&out)[4]) {
    const Lanes b = base[0] * 1.0f;
    const Lanes alpha = 1.0f - (1.0f - b) * (1.0f - aw);
    const Lanes t = Pick(alpha != 0.0f, aw / alpha, Lanes{} + 1.0f);
    const Lanes u = 1.0f - t;
    const Mask none = alpha == 0.0f, bare = b == 0.0f;
    const Lanes colour[3] = {paint.red, paint.green, paint.blue};
    out[0] = Pick(none, Lanes{}, Pick(bare, aw, alpha));
    // std::min(result, source): the source's alpha only where it is less.
    out[0] = Pick(alone, aw * sourceAlpha, Pick(sourceAlpha < out[0], sourceAlpha, out[0]));
    for (int c = 0; c < 3; ++c)
        out[c + 1] = Pick(alone, colour[c],
                          Pick(none, Lanes{}, Pick(bare, colour[c], base[c + 1] * u + colour[c] * t)));
}

// The kernel: which lanes draw (bit i: lane i), and what each writes into its pixel's result.
[[gnu::always_inline]] inline unsigned DrawFourLanes(const TavrinFourReads& reads,
                                                     const GlimmetFourPixels& pixels,
                                                     PF_PixelFloat (&results)[4]) {
    const FourPaint paint = BlendFour(reads);
    Lanes distance;
    std::memcpy(&distance, reads.distance, sizeof distance);
    const Lanes a = paint.alpha, w = (1.0f - distance) * paint.strength;
    // Add's test: a product neither 0 nor NaN has no factor 0, so "neither factor is 0" decides alone.
    const Mask drawn = paint.painted & (a != 0.0f) & (w != 0.0f);
    const unsigned bits =
        unsigned(drawn[0] & 1) | unsigned(drawn[1] & 2) | unsigned(drawn[2] & 4) | unsigned(drawn[3] & 8);
    if (bits == 0) return 0;
    Lanes base[4], source[4], out[4];
    Mask alone;
    for (int lane = 0; lane < 4; ++lane) {
        std::memcpy(&base[lane], pixels.base[lane], sizeof base[lane]);
        std::memcpy(&source[lane], pixels.source[lane], sizeof source[lane]);
        alone[lane] = pixels.alone[lane] ? -1 : 0;
    }
    Transpose(base[0], base[1], base[2], base[3]);
    Transpose(source[0], source[1], source[2], source[3]);
    DrawLanes(paint, a * w, base, source[0], alone, out);
    Transpose(out[0], out[1], out[2], out[3]);
    std::memcpy(results, out, sizeof results);
    return bits;
}

}  // namespace
}  // namespace tavrin
