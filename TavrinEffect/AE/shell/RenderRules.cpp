#include "RenderRules.h"

#include <algorithm>
#include <iterator>

namespace tavrin {

namespace {

// Rows in the order of the choices of "Render Paint", from 1.
constexpr PaintKinds kRenderPaintKinds[] = {
    {false, false, false},  // "None"
    {true, false, false},   // "Stroke Only"
    {true, true, false},    // "Stroke & Fill"
    {false, true, false},   // "Fill only"
    {false, true, true},    // "Fill Unmatted"
};

bool Empty(const PF_Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

}  // namespace

PaintKinds PaintKindsOf(int32_t renderPaint) {
    constexpr int32_t count = int32_t(std::size(kRenderPaintKinds));
    return renderPaint >= 1 && renderPaint <= count ? kRenderPaintKinds[renderPaint - 1] : PaintKinds{};
}

PreviewDecision DecidePreviewReuse(const PreviewFacts& f) {
    if (!f.strokeHere) return {false, false, true};
    if (!f.previewHasImage) return {false, false, f.previewStale};
    // A fresh preview stands in whatever its size (the preview pass rescales it), but never at another
    // depth: its pixels would be read with the wrong size.
    if (!f.previewStale) {
        const bool sameDepth = f.preview.depth == f.request.depth;
        return {sameDepth, sameDepth, false};
    }
    const bool same = f.statesIdentical && f.preview == f.request;
    return {same, same, false};
}

PF_Rect CutToComp(const PF_Rect& request, A_long compWidth, A_long compHeight) {
    return {std::max<A_long>(request.left, 0), std::max<A_long>(request.top, 0),
            std::min(request.right, compWidth), std::min(request.bottom, compHeight)};
}

PF_Rect UnionRect(const PF_Rect& a, const PF_Rect& b) {
    if (Empty(b)) return a;
    if (Empty(a)) return b;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

}  // namespace tavrin
