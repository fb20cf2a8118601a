// The host-free decisions of the tool palette check: whether the panel's brush data must be pulled again,
// and whether picking a brush leaves the fill tool. The host side (reading the reset checkbox and the
// monitor's palette index, pulling the panel, closing the open stroke) feeds and acts on these.
#pragma once

#include <cstdint>
#include <functional>

/// What the session block remembers between checks.
struct ToolPaletteState {
    std::uint64_t toolPaletteIndex = 0;
    bool checkToolPalette = false;
};

/// First half: after "Effect reset" (which the caller unchecks again and whose cached panel result it
/// clears) or a new palette index, the panel's data must be pulled; false means nothing changed.
bool ToolPaletteNeedsPull(ToolPaletteState& state, bool resetChecked, std::uint64_t index);

/// The pulled reply as the host side saw it.
struct ToolPaletteReply {
    bool namedBrush = false;          ///< the reply named a brush file
    bool causedByToolChange = false;  ///< the monitor says a tool change caused the parameter change
    std::int32_t drawMode = 1;
    std::int32_t drawOperation = 1;
};

/// What the host side does after the pull.
struct ToolPaletteOutcome {
    /// Close the open stroke and set Draw Mode 1 (Frame) and Draw Operation 1 (Draw).
    bool leaveFillTool = false;
};

/// Second half: decides the outcome, clears the force flag and remembers the index.
ToolPaletteOutcome FinishToolPaletteCheck(ToolPaletteState& state, std::uint64_t index,
                                          const ToolPaletteReply& reply);

/// What the check does on the host side, in the order it does it. The brush element wires these to the
/// effect's parameters, the shared suite, the panel and its composition port.
struct ToolPaletteHost {
    std::function<bool()> resetChecked;           ///< "Effect reset" is on
    std::function<void()> acknowledgeReset;       ///< clears the cached panel result, unchecks "Effect reset"
    std::function<std::uint64_t()> paletteIndex;  ///< the monitor's palette state index
    std::function<bool()> pullPanel;           ///< pulls the panel's data; true when the reply named a brush
    std::function<bool()> causedByToolChange;  ///< the monitor's answer for the parameter change
    std::function<std::int32_t()> drawMode;    ///< "Draw Mode" now
    std::function<std::int32_t()> drawOperation;    ///< "Draw Operation" now
    std::function<void()> closeStrokeAndLeaveFill;  ///< closes the open stroke, sets Frame and Draw
};

/// The whole check: true when the palette's state changed since the last call (or a re-read was forced),
/// after pulling the panel's data and, when a brush was picked with the fill tool active, leaving it.
bool CheckToolPaletteIndexChange(ToolPaletteState& state, const ToolPaletteHost& host);
