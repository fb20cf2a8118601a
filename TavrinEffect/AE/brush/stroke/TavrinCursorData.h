// The inputs of the brush cursor: the cursor is rebuilt only when one of them changes.
#pragma once

#include <cstdint>

namespace tavrin {

struct TavrinCursorData {
    std::uint64_t brushUID = 0;  ///< the texture brush; 0 for the fill cursor
    float colour[4] = {};
    std::int32_t side = 0;  ///< window pixels
    std::int32_t hardness = 0, angle = 0, roundness = 0, opacity = 0, flow = 0, alpha = 0;
    std::uint8_t showBrush = 0;
    std::uint8_t opNewBrush = 0, opCloneSource = 0, opCapture = 0, opEyedropper = 0;
    std::uint8_t strokeMode = 0, resizeMode = 0, featherMode = 0, newBrushMode = 0, cloneSourceMode = 0;

    /// Every field; a NaN colour never compares equal, so such a cursor is always rebuilt.
    bool operator==(const TavrinCursorData&) const = default;
};

}  // namespace tavrin
