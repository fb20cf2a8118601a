// The effect's side of the composition window's brush: the brush element made over the port's per-event
// record (host call, session block, call context) so that its strokes reach the parameters, keyframes,
// undo steps and the monitor.
#pragma once

#include "ui/TavrinPorts.h"

/// The maker of the effect's brush element for composition ports (none where the element is not built).
CompBrushMaker EffectCompBrushMaker();
