// The pieces of the custom-UI event handler that act on one instance: the shortcut actions that change
// parameters.
#pragma once

#include <cstdint>
#include <functional>

#include "ae/AE_Effect.h"
#include "ae/AE_GeneralPlug.h"
#include "shell/TavrinKeyboardShortcuts.h"
#include "ui/TavrinPortData.h"

struct SequenceDataVars;

/// What a shortcut action may call beside the parameters.
struct ShortcutServices {
    /// Ends the stroke of the instance's composition port (when it has one).
    std::function<void()> cureStroke;
    /// Makes the host discard the instance's cached frames.
    std::function<void()> discardCachedFrames;
    /// Tells the brush palette panel the tool the parameters now select.
    std::function<void()> syncTool;
};

/// Makes the host discard the cached frames of the effect (a fresh value in its hidden cache parameter).
void DiscardCachedFrames(PF_InData* in_data, AEGP_EffectRefH effect);

/// Ends an open stroke, sets "Draw Operation" to `operation` and "Draw Mode" to `mode`, then tells the
/// panel.
void HandleToolChange(std::int32_t operation, std::int32_t mode, TavrinParamAccess& params,
                      const ShortcutServices& services);
/// Writes base + ((int)(v - base + 1)) mod count into the parameter at `position` holding v.
void HandleToggleParam(std::int32_t position, int base, int count, TavrinParamAccess& params);
/// The action of a shortcut's operation code (codes without an action do nothing).
void RunShortcutAction(std::int32_t op, TavrinParamAccess& params, const ShortcutServices& services);
