// The pixel rule of frame paint, written once for one pixel (V = float) and for four pixels at a time
// (V = FloatLanes, the compiler's four-float vector): both run the same operations in the same order, so
// a pixel rounds alike on either path. Straight colour, channels nominally 0..1.
//
//   K = keep × O.alpha, E = O.alpha × restore, F = paint × sample alpha (0 when paint is hidden; a hidden
//   paint share p in (0, 1) divides K by min(1, 1 − p) and drops E), H = K when paint composites over the
//   input, else 0; with a fill g of weight J (alpha × weight, or alpha when unmatted) the fill term is
//   I = max(0, min(J, 1 − (E + F))) and H becomes H × (1 − I) (0 when unmatted). T = F + H + E + I;
//   colour = (F × sample + H × O + E × O + I × g) / T, each term only when its weight is not 0.
#pragma once

// The rule runs once per pixel: its parts are always inlined into the pass's loop.
#define TAVRIN_PIXEL_INLINE inline __attribute__((always_inline))

namespace tavrin {

using FloatLanes = float __attribute__((vector_size(16)));
inline constexpr int kCompositeLanes = 4;

/// How the fill under paint enters the rule: not at all, weighted by its weight, or unmatted.
enum class FillTerm { kNone, kMatted, kUnmatted };

/// One pixel (or four) of the rule's inputs: the sample, the pixel O and the fill g (zero when none).
template <class V>
struct PaintLanes {
    V red, green, blue, alpha, keep, paint, restore;
    V oAlpha, oRed, oGreen, oBlue;
    V gWeight, gAlpha, gRed, gGreen, gBlue;
};

/// The result: T and the colour; `apply` where T is not 0, `clear` where every weight is 0 (the pixel then
/// keeps its colour with alpha 0). Masks are bool for one pixel, all-ones lanes for four.
template <class V, class M>
struct PaintResult {
    V alpha, red, green, blue;
    M apply, clear;
};

namespace composite {

template <class M, class V>
TAVRIN_PIXEL_INLINE V Select(M mask, V yes, V no) {
    return mask ? yes : no;
}
template <class V>
TAVRIN_PIXEL_INLINE V Splat(float v) {
    return V{} + v;
}
// std::min(a, b) as the scalar rule writes it; a NaN in b keeps a.
template <class V>
TAVRIN_PIXEL_INLINE V Min(V a, V b) {
    return Select(b < a, b, a);
}
template <class V>
TAVRIN_PIXEL_INLINE V Term(V weight, V colour) {
    return Select(weight != 0.0f, weight * colour, Splat<V>(0.0f));
}

}  // namespace composite

template <bool PaintShown, FillTerm Fill, class V>
TAVRIN_PIXEL_INLINE auto CompositePaintLanes(const PaintLanes<V>& l, bool overInput) {
    using namespace composite;
    const V zero = Splat<V>(0.0f), one = Splat<V>(1.0f);
    V K = l.keep * l.oAlpha, E = l.oAlpha * l.restore, F = zero;
    if constexpr (PaintShown) {
        F = l.paint * l.alpha;
    } else {
        const auto hidden = (l.paint != 0.0f) & (l.paint < 1.0f);
        K = Select(hidden, K / Min(one, one - l.paint), K);
        E = Select(hidden, zero, E);
    }
    V H = overInput ? K : zero, I = zero;
    if constexpr (Fill != FillTerm::kNone) {
        const V J = Fill == FillTerm::kMatted ? l.gAlpha * l.gWeight : l.gAlpha;
        auto filled = J != 0.0f;
        if constexpr (Fill == FillTerm::kUnmatted) filled = filled & (l.gWeight != 0.0f);
        // Where paint and restore already pass full weight the fill adds nothing (never a negative share).
        const V share = Min(J, one - (E + F));
        I = Select(filled, Select(share > 0.0f, share, zero), zero);
        const V kept = Fill == FillTerm::kUnmatted ? zero : H * (one - I);
        H = Select(filled, kept, H);
    }
    const V T = F + H + E + I;
    V r = zero, g = zero, b = zero;
    r = r + Term(F, l.red), g = g + Term(F, l.green), b = b + Term(F, l.blue);
    r = r + Term(H, l.oRed), g = g + Term(H, l.oGreen), b = b + Term(H, l.oBlue);
    r = r + Term(E, l.oRed), g = g + Term(E, l.oGreen), b = b + Term(E, l.oBlue);
    r = r + Term(I, l.gRed), g = g + Term(I, l.gGreen), b = b + Term(I, l.gBlue);
    const auto clear = (l.paint == 0.0f) & (l.keep == 0.0f) & (l.restore == 0.0f) & (l.gWeight == 0.0f);
    return PaintResult<V, decltype(clear)>{T, r / T, g / T, b / T, T != 0.0f, clear};
}

}  // namespace tavrin
