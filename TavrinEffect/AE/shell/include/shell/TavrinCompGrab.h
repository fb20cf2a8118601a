// Composition-buffer grabs, the requester's side: a press leaves its pending grab in the session block and
// asks the monitor to render the composition; the monitor calls the instance back, which then serves every
// pending grab from the rendered world.
#pragma once

#include <string>

#include "ae/AE_Effect.h"

/// Asks the monitor to render the calling instance's composition at full resolution as float pixels at the
/// composition time of the layer's current time, and to call this instance back. False when the request
/// could not be made (no monitor, no effect): no call back will come.
bool RequestCompBufferGrab(PF_InData* in_data);

/// A number as script text: the stream's default formatting, with a decimal point whatever the locale.
std::string floatToString(double value);
