/*
 * Maps a shortcut operation to parameter changes. Tool shortcuts come from a table that gives the
 * draw operation and mode to set, while the onion and fast-draw toggles and the refresh go through
 * a switch. A tool change cures the current stroke before the parameters change and syncs the tool
 * after. Each of those steps runs through an optional ShortcutServices callback, and an empty
 * callback is skipped.
 */
#include "ParamPositions.h"
#include "ui/TavrinEventDispatch.h"
#include "ui/TavrinShortcuts.h"

namespace {

using namespace tavrin;

constexpr std::int32_t kOperationDraw = 1;
constexpr std::int32_t kOperationErase = 2;
constexpr std::int32_t kOperationUnPaint = 4;
constexpr std::int32_t kOperationFill = 8;
constexpr std::int32_t kModeFrame = 1;
constexpr std::int32_t kModeFillTool = 4;
constexpr std::int32_t kPaintModeFastPreview = 1;

struct ToolShortcut {
    std::int32_t op;
    std::int32_t operation;
    std::int32_t mode;
};
// RunShortcutAction searches this table in order, so an op listed twice would only ever match its
// first entry.
constexpr ToolShortcut kToolShortcuts[] = {
    {kShortcutOpBrush, kOperationDraw, kModeFrame},
    {kShortcutOpEraser, kOperationUnPaint, kModeFrame},
    {kShortcutOpMatte, kOperationErase, kModeFrame},
    {kShortcutOpFill, kOperationFill, kModeFillTool},
};

}  // namespace

void HandleToolChange(std::int32_t operation, std::int32_t mode, TavrinParamAccess& params,
                      const ShortcutServices& services) {
    if (services.cureStroke) services.cureStroke();
    params.Set(kParamDrawOperation, operation);
    params.Set(kParamDrawMode, mode);
    if (services.syncTool) services.syncTool();
}

// Reads, cycles and writes back one parameter: with base 0 and count 2, a value of 1 becomes 0 and
// 0 becomes 1.
void HandleToggleParam(std::int32_t position, int base, int count, TavrinParamAccess& params) {
    params.Set(position, ToggledParamValue(params.Get(position), base, count));
}

void RunShortcutAction(std::int32_t op, TavrinParamAccess& params, const ShortcutServices& services) {
    for (const ToolShortcut& tool : kToolShortcuts) {
        if (tool.op == op) {
            HandleToolChange(tool.operation, tool.mode, params, services);
            return;
        }
    }
    switch (op) {
        case kShortcutOpOnionToggle:
            // Onion skin needs the fast preview: switch to it first.
            params.Set(kParamPaintMode, kPaintModeFastPreview);
            HandleToggleParam(kParamOnionEnable, 0, 2, params);
            break;
        case kShortcutOpFastDrawToggle:
            // Paint mode cycles between 1 and 2 (base 1, count 2), so fast preview (1) turns into
            // 2 and back.
            HandleToggleParam(kParamPaintMode, 1, 2, params);
            break;
        case kShortcutOpRefresh:
            if (services.discardCachedFrames) services.discardCachedFrames();
            break;
        // Unknown ops change nothing.
        default:
            break;
    }
}
