/*
 * Decides what a press in the composition window does. A plain or Shift press of the fill tool is
 * settled first. After that the new-brush mode claims every other press. Otherwise the Ctrl, Alt
 * and Shift chord is looked up in an eight-row table, and the fill-tool column is read when the
 * fill tool is active.
 */
#include "TavrinMouseOperation.h"

namespace tavrin {

namespace {

constexpr std::int32_t kFillDrawMode = 4;
constexpr std::int32_t kFillDrawOperation = 8;

// One chord of the three keys, with the operation it gives under the brush tools and under the
// fill tool.
struct ModifierRow {
    bool ctrl, alt, shift;
    MouseOperation brushTools;
    MouseOperation fillTool;
};

// The modifier chords; the fill tool's plain and Shift presses are decided before the table.
constexpr ModifierRow kModifierRows[] = {
    {false, false, false, MouseOperation::opStroke, MouseOperation::opFill},
    {false, false, true, MouseOperation::opCapture, MouseOperation::opFillTolerance},
    {false, true, false, MouseOperation::opEyedropper, MouseOperation::opEyedropper},
    {false, true, true, MouseOperation::opCloneSource, MouseOperation::kNone},
    {true, false, false, MouseOperation::opResize, MouseOperation::kNone},
    {true, false, true, MouseOperation::opStroke, MouseOperation::kNone},
    {true, true, false, MouseOperation::opStroke, MouseOperation::kNone},
    {true, true, true, MouseOperation::opNewBrush, MouseOperation::opNewBrush},
};

}  // namespace

bool IsFillTool(std::int32_t drawMode, std::int32_t drawOperation) {
    return drawMode == kFillDrawMode && drawOperation == kFillDrawOperation;
}

MouseOperation TellMouseOperation(std::int32_t drawMode, std::int32_t drawOperation, bool newBrushMode,
                                  const UIModifiers& modifiers) {
    const bool ctrl = modifiers.commandOrControl;
    const bool alt = modifiers.option;
    const bool fillTool = IsFillTool(drawMode, drawOperation);
    // This is checked before newBrushMode, so new-brush mode never takes a plain or Shift fill
    // press.
    if (fillTool && !ctrl && !alt)
        return modifiers.shift ? MouseOperation::opFillTolerance : MouseOperation::opFill;
    if (newBrushMode) return MouseOperation::opNewBrush;
    // The rows cover all eight key combinations. Example: the fill tool with Alt alone gives
    // opEyedropper, and with Ctrl+Shift it gives kNone.
    for (const ModifierRow& row : kModifierRows) {
        if (row.ctrl == ctrl && row.alt == alt && row.shift == modifiers.shift)
            return fillTool ? row.fillTool : row.brushTools;
    }
    return MouseOperation::kNone;
}

}  // namespace tavrin
