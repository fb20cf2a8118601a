// Rendering the paint of one frame into a request's output world: the frame paint and fill of the time,
// held under read locks, through the frame-paint, fill or preview passes (TavrinRenderJob.h). The glimmet
// stages join here, before the frame paint, once they are built in.
#pragma once

#include "ae/AE_Effect.h"

struct KeyInfo;

/// Renders the request's frame into its output world and sets its drawn flag (and render-incomplete when
/// a preview was asked for but no stroke preview exists). The request's worlds share the output's size and
/// depth. Returns 0, 4, 517 or a host error; the locks are released on every path.
PF_Err TavrinRender(KeyInfo& request);
