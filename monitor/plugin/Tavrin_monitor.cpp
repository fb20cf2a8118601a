// The monitor's one entry point, called once by the host at start-up.
#include "ae/AE_PiPL.h"
#include "foundation/OX_ErrorTranslation.h"
#include "foundation/OX_Export.h"
#include "monitor/TavrinMonitor.h"

OX_EXPORT const char PiPLKind[] = "AEgp";
static_assert(sizeof PiPLKind == sizeof kPiPLKindGeneral);

OX_EXPORT PF_Err EntryPointFunc(SPBasicSuite* pica_basicP, A_long major_versionL, A_long minor_versionL,
                                AEGP_PluginID aegp_plugin_id, AEGP_GlobalRefcon*) {
    try {
        return TavrinMonitorEntry(pica_basicP, major_versionL, minor_versionL, aegp_plugin_id);
    } catch (...) {
        return ErrorFromCurrentException();
    }
}
