// The three glimmet stages of a render: the paint glued to the surfaces seen through the UV pass, drawn
// into the output over (or instead of) the source, with object and coverage edges smoothed.
#pragma once

#include "ae/AE_Effect.h"

struct KeyInfo;
class TavrinRenderData;

/// Runs stages 1 to 3 into the request's output under the render mutex held shared: the source and the
/// pass worlds (float, of the output's size) in, the output written wholly. Returns 0, 4 when memory runs
/// out, 517 after an abort, or a host error; stages after a failed one do not run.
PF_Err RenderGlimmetStages(KeyInfo& key, TavrinRenderData& renderData);
