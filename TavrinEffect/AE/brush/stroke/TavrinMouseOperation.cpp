#include "TavrinMouseOperation.h"

namespace tavrin {

namespace {

constexpr std::int32_t kFillDrawMode = 4;
constexpr std::int32_t kFillDrawOperation = 8;

struct ModifierRow {
    bool ctrl, alt, shift;
    MouseOperation brushTools;
    MouseOperation fillTool;
};

// The modifier chords; the fill tool's plain and Shift presses are decided before the table.
constexpr ModifierRow kModifierRows[] = {
    {false, false, false, MouseOperation::kStroke, MouseOperation::kFill},
    {false, false, true, MouseOperation::kCapture, MouseOperation::kFillTolerance},
    {false, true, false, MouseOperation::kEyedropper, MouseOperation::kEyedropper},
    {false, true, true, MouseOperation::kCloneSource, MouseOperation::kNone},
    {true, false, false, MouseOperation::kResize, MouseOperation::kNone},
    {true, false, true, MouseOperation::kStroke, MouseOperation::kNone},
    {true, true, false, MouseOperation::kStroke, MouseOperation::kNone},
    {true, true, true, MouseOperation::kNewBrush, MouseOperation::kNewBrush},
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
    if (fillTool && !ctrl && !alt)
        return modifiers.shift ? MouseOperation::kFillTolerance : MouseOperation::kFill;
    if (newBrushMode) return MouseOperation::kNewBrush;
    for (const ModifierRow& row : kModifierRows) {
        if (row.ctrl == ctrl && row.alt == alt && row.shift == modifiers.shift)
            return fillTool ? row.fillTool : row.brushTools;
    }
    return MouseOperation::kNone;
}

}  // namespace tavrin
