// What the event dispatcher keeps in a host context's plug-in state slots: the ports of the context and
// the record of its last key press.
#pragma once

#include <memory>

#include "ae/AE_Effect.h"
#include "ui/TavrinPorts.h"
#include "ui/TavrinShortcuts.h"

struct SPBasicSuite;

/// True for the composition and layer windows (one composition port each).
bool IsCompOrLayerWindow(PF_WindowType type);

/// On a new context: the context's ports (a composition port, or the eight effect-controls ports) and a
/// fresh key-repeat record; whatever the slots held before is freed.
/// A composition port's tree gets its brush from `compBrush` (none: MakePortRoot's tree).
void OpenContextState(PF_Context& context, const SPBasicSuite* basicSuite,
                      const CompBrushMaker& compBrush = {});
/// On a close context: frees the ports and the key-repeat record. A port whose event is still being
/// dispatched lives on until that dispatch lets go of it.
void CloseContextState(PF_Context& context);

/// The composition port of a composition or layer window context, or null. Shared with the slot.
std::shared_ptr<TavrinCompPort> CompPortOf(PF_Context& context);
/// The effect-controls port of the parameter at `position`, or null.
std::shared_ptr<TavrinPort> EffectPortOf(PF_Context& context, std::int32_t position);
/// The key-repeat record of the context, or null.
KeyRepeatRecord* KeyRepeatOf(PF_Context& context);
