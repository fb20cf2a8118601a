/*
 * Decides when the tool palette is read from the host again: a reset or a changed palette index
 * triggers a pull. After a pull, the index is recorded and the flag cleared. Pulling a named brush
 * while the fill draw mode and operation are set, with the index changed and not by a tool change,
 * closes the stroke and leaves fill.
 */
#include "brush/ToolPaletteChange.h"

namespace {

constexpr std::int32_t kFillDrawMode = 4;
constexpr std::int32_t kFillDrawOperation = 8;

}  // namespace

bool ToolPaletteNeedsPull(ToolPaletteState& state, bool resetChecked, std::uint64_t index) {
    // A reset keeps the check pending until FinishToolPaletteCheck clears it.
    if (resetChecked) state.checkToolPalette = true;
    return state.checkToolPalette || index != state.toolPaletteIndex;
}

ToolPaletteOutcome FinishToolPaletteCheck(ToolPaletteState& state, std::uint64_t index,
                                          const ToolPaletteReply& reply) {
    ToolPaletteOutcome out;
    const bool fillTool = reply.drawMode == kFillDrawMode && reply.drawOperation == kFillDrawOperation;
    // The index is compared before state is overwritten below, so this order must stay.
    out.leaveFillTool =
        reply.namedBrush && !reply.causedByToolChange && index != state.toolPaletteIndex && fillTool;
    state.checkToolPalette = false;
    state.toolPaletteIndex = index;
    return out;
}

bool CheckToolPaletteIndexChange(ToolPaletteState& state, const ToolPaletteHost& host) {
    const bool reset = host.resetChecked();
    // The reset is acknowledged before the index is read.
    if (reset) host.acknowledgeReset();
    const std::uint64_t index = host.paletteIndex();
    if (!ToolPaletteNeedsPull(state, reset, index)) return false;
    ToolPaletteReply reply;
    reply.namedBrush = host.pullPanel();
    reply.causedByToolChange = host.causedByToolChange();
    reply.drawMode = host.drawMode();
    reply.drawOperation = host.drawOperation();
    if (FinishToolPaletteCheck(state, index, reply).leaveFillTool) host.closeStrokeAndLeaveFill();
    return true;
}
