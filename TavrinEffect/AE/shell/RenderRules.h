// The decisions of the smart-render pair that need no host: which paint kinds "Render Paint" asks for,
// whether paint composites over the input, when the last full render may stand in as the stroke preview,
// and the result rectangles of the pre-render.
#pragma once

#include <cstdint>

#include "ae/AE_Types.h"

namespace tavrin {

/// The paint kinds of one render.
struct PaintKinds {
    bool framePaint = false;
    bool fill = false;
    bool fillUnmatted = false;
    bool Any() const { return framePaint || fill; }
};

/// "Render Paint" (1 "None", 2 "Stroke Only", 3 "Stroke & Fill", 4 "Fill only", 5 "Fill Unmatted"); any
/// other value renders nothing.
PaintKinds PaintKindsOf(int32_t renderPaint);

/// Paint composites over the input when "Paint on Transparent" is off or the layer is an adjustment layer.
inline bool CompositeOverInput(bool paintOnTransparent, bool adjustmentLayer) {
    return !paintOnTransparent || adjustmentLayer;
}

/// The geometry a preview must match: depth code, time in seconds, output size and origin.
struct PreviewGeometry {
    int32_t depth = 0;
    float seconds = 0;
    int32_t width = 0, height = 0, originX = 0, originY = 0;
    bool operator==(const PreviewGeometry&) const = default;
};

/// What the render knows when a stroke is in progress on this instance.
struct PreviewFacts {
    bool strokeHere = false;
    bool previewHasImage = false;
    bool previewStale = true;
    bool statesIdentical = false;  ///< the parameter state now equals the preview's
    PreviewGeometry preview;
    PreviewGeometry request;
};

/// The outcome: whether the preview is reused, whether the stroke still counts as drawn here, and the
/// new value of the preview-stale byte.
struct PreviewDecision {
    bool reuse = false;
    bool strokeHere = false;
    bool stale = true;
};

/// Without a stroke here the preview turns stale; with one it is reused while it is fresh (at the same
/// depth), or when it is stale but made from the same parameters at the same time and geometry (it is
/// fresh after that).
PreviewDecision DecidePreviewReuse(const PreviewFacts& facts);

/// The request rectangle cut to a composition of width x height (an adjustment layer's result).
PF_Rect CutToComp(const PF_Rect& request, A_long compWidth, A_long compHeight);
/// The smallest rectangle holding both; an empty rectangle adds nothing.
PF_Rect UnionRect(const PF_Rect& a, const PF_Rect& b);

}  // namespace tavrin
