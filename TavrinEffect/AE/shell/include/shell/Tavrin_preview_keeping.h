// What the smart render keeps in the render data between calls: the fill-source capture, the parameter
// states, the last output's geometry and the preview image of the last full render. Several renders of
// one instance run at once on the host's render threads, so every access to these fields goes through
// one lock.
#pragma once

#include <memory>

#include "ae/AE_Effect.h"

struct KeyInfo;
class TavrinRenderData;
class ScopedHostWorld;

/// When the brush engine armed the fill source: captures the input into the slot of the armed time (else
/// the other one) as an image of the layer's full size at the request's depth.
PF_Err CaptureFillSource(PF_InData* in_data, TavrinRenderData& renderData, PF_EffectWorld* input,
                         const KeyInfo& key);

/// Takes the effect's parameter state from the host and notes in the request whether the output's
/// format, size or origin differ from the last render's.
PF_Err StoreParameterState(PF_InData* in_data, TavrinRenderData& renderData, const PF_EffectWorld& output,
                           KeyInfo& key);

/// Whether the parameter state taken for this render differs from the one after the last render (false
/// before the first render).
bool ParametersChangedSinceLastRender(PF_InData* in_data, TavrinRenderData& renderData);

/// Decides whether the last full render stands in as the stroke preview (updating the stale byte and the
/// request's stroke-in-progress-here byte). On reuse the request's source becomes a copy of the preview
/// image, owned by `copy`, so that a concurrent render replacing the preview cannot pull it away.
bool DecideAndTakePreview(PF_InData* in_data, TavrinRenderData& renderData, KeyInfo& key,
                          const PF_EffectWorld& output, std::unique_ptr<ScopedHostWorld>& copy);

/// After a render: the state after it, the saved byte and the output geometry; after a full render also
/// a new preview image (a copy of the output) when no error is pending. Errors land in err only when it
/// holds none.
void KeepPreview(PF_InData* in_data, TavrinRenderData& renderData, const KeyInfo& key,
                 const PF_EffectWorld& output, bool previewReused, PF_Err& err);
