#include "ui/KeyframeSupervisor.h"
#include "ui/TavrinEventDispatch.h"

void KeyframeSupervisor::LaunchCheck(PF_InData*, bool) {}
void DiscardCachedFrames(PF_InData*, AEGP_EffectRefH) {}
