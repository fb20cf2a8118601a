// Which operation a press in the composition window performs, from the active tool and the modifier keys.
#pragma once

#include <cstdint>

#include "shell/UIModifiers.h"

namespace tavrin {

enum class MouseOperation {
    kNone,
    opStroke,         ///< paint a stroke
    opResize,         ///< resize the brush
    opNewBrush,       ///< take a new texture brush from the composition
    opCloneSource,    ///< set the clone source point
    opCapture,        ///< capture the composition as frame paint
    opEyedropper,     ///< pick a colour
    opFill,           ///< bucket fill
    opFillTolerance,  ///< the drag changes "Fill Tolerance"
};

/// The fill tool: "Draw Mode" 4 with "Draw Operation" 8.
bool IsFillTool(std::int32_t drawMode, std::int32_t drawOperation);

/// The operation of a press. Ctrl is the host's Command/Ctrl bit, Alt is Option/Alt. While the port's
/// new-brush mode is set, every press but a plain or Shift press of the fill tool takes a new brush.
MouseOperation TellMouseOperation(std::int32_t drawMode, std::int32_t drawOperation, bool newBrushMode,
                                  const UIModifiers& modifiers);

}  // namespace tavrin
