// What both selectors of the smart-render pair set up around a render: the request with its effect
// reference, and host facts about the effect's layer.
#pragma once

#include "ae/AE_Effect.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "shell/KeyInfo.h"

class TavrinRenderData;

/// A request set up for one call with the calling effect attached; closes its undo group and disposes
/// of it on every path.
class ScopedKeyInfo {
  public:
    ScopedKeyInfo(PF_InData* in_data, PF_OutData* out_data);
    ~ScopedKeyInfo();
    ScopedKeyInfo(const ScopedKeyInfo&) = delete;
    ScopedKeyInfo& operator=(const ScopedKeyInfo&) = delete;

    KeyInfo& Get() { return m_key; }

  private:
    PF_InData* m_in;
    KeyInfo m_key;
    OX_AE_EffectObj m_effect;
};

/// The render data of the calling instance, or null when it has none.
TavrinRenderData* RenderDataOf(const PF_InData* in_data);

/// Clears the events' no-save switch of the state handler kept in the global data.
void ClearNoSaveFlag(const PF_InData* in_data);

/// Whether the effect's layer is an adjustment layer (false when the host cannot tell).
bool EffectLayerIsAdjustment(PF_InData* in_data);
/// The size of the composition the effect's layer lies in.
PF_Err EffectCompSize(PF_InData* in_data, A_long& width, A_long& height);

/// Whether the monitor reports a stroke in progress on this very instance.
bool StrokeInProgressHere(PF_InData* in_data);
