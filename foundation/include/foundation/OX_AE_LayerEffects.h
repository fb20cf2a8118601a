// Questions about the effects on the calling effect's layer.
#pragma once

#include "ae/AE_Effect.h"

/// True when the layer of the calling effect has more effects than `index` and the effect at `index`
/// is of the same installed kind as the calling one. Host failures answer false.
bool IsThereAnEffectInstanceOnLayerAtIndex(PF_InData* in_data, A_long index);
