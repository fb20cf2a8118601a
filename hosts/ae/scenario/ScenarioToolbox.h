// The effect's toolbox as a user sees it in the composition window, for telling which button a click
// pressed: four groups of buttons stacked in the window's top-left corner, where the toolbox stays unless
// the user drags it away.
#pragma once

#include "ae/AE_Effect.h"

namespace aehost {

/// The name of the toolbox button under a window point ("Glimmet all"); null when the point is on no
/// button.
const char* ToolboxButtonAt(PF_Point windowPoint);

}  // namespace aehost
