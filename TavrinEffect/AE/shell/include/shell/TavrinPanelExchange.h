// The effect's side of the exchange with the brush palette panel: pulling the panel's brush state
// ("dbx_data_callback();") into the parameters and the selected brush's record, and pushing the active
// tool to the panel. Host's main thread only, inside an effect command.
#pragma once

#include "ae/AE_Effect.h"
#include "ae/AE_GeneralPlug.h"

struct SequenceDataVars;

/// What one pull did.
struct PanelPullResult {
    bool applied = false;     ///< a new reply was applied
    bool namedBrush = false;  ///< the applied reply named a brush file ("Main_Filename")
};

/// Pulls the panel's brush state for the calling instance. Nothing happens while the monitor reports
/// scripting not ready, when the panel gives no reply, or (unless `force`) when the reply is the one
/// this instance applied last. `partialReply`, when given, is set to whether the reply carried the
/// opacity but no tip. Script and host failures are swallowed: the pull then changes nothing.
PanelPullResult parseScriptData(PF_InData* in_data, bool* partialReply, bool force);

/// Forgets the instance's last applied reply, so that its next pull applies the panel's state even when
/// it has not changed.
void ClearCachedToolPaletteResult(SequenceDataVars& block);

/// Tells the panel which tool "Draw Mode" and "Draw Operation" select (queued on the monitor's idle
/// call), makes the tool's brush block the active one and asks the next tool-palette check to re-read
/// the panel.
void SyncToolData(PF_InData* in_data, SequenceDataVars& block, AEGP_EffectRefH effect);
