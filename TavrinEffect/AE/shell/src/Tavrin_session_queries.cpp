/*
 * Answers three host queries for the effect: whether its layer has a source item, writing a
 * message into the host's return message, and whether a stored application preference reads "on".
 * Host call failures and ints thrown while getting suites count as a source present, but as the
 * preference off.
 */
#include "shell/Tavrin_session_queries.h"

#include <cstring>

#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_AppSuites.h"

namespace {

constexpr const char* kMPSection = "MP - CS5 - 4";
constexpr const char* kMPKey = "MP - Enable";
constexpr const char* kMPOn = "1";
constexpr A_u_long kMPValueBufferSize = 256;
constexpr A_short kMPSpecMajor = 13;
constexpr A_short kMPSpecMaxMinor = 8;

}  // namespace

// Only a layer the host positively reports without a source item yields false.
bool LayerHasSource(PF_InData* in_data) {
    try {
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        AEGP_LayerH layer = nullptr;
        if (suites.Get<AEGP_PFInterfaceSuite1>().AEGP_GetEffectLayer(in_data->effect_ref, &layer))
            return true;
        AEGP_ItemH source = nullptr;
        if (suites.Get<AEGP_LayerSuite13>().AEGP_GetLayerSourceItem(layer, &source)) return true;
        return source != nullptr;
    } catch (int) {
        return true;
    }
}

void WriteReturnMessage(PF_InData* in_data, PF_OutData* out_data, const char* text) {
    static_assert(sizeof out_data->return_msg > 64, "the warning fits the message");
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    // Passing the text through "%s" keeps any percent signs in it literal.
    suites.Get<PF_ANSISuite1>().sprintf(out_data->return_msg, "%s", text);
}

bool IsMPOn(PF_InData* in_data) {
    // Preferences are read only for host API major 13 with minor at most 8; any other version
    // answers false.
    if (in_data->version.major != kMPSpecMajor || in_data->version.minor > kMPSpecMaxMinor) return false;
    try {
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        const auto& data = suites.Get<AEGP_PersistentDataSuite3>();
        AEGP_PersistentBlobH blob = nullptr;
        A_Boolean exists = 0;
        if (data.AEGP_GetApplicationBlob(&blob) ||
            data.AEGP_DoesKeyExist(blob, kMPSection, kMPKey, &exists) || !exists)
            return false;
        // Zero-filled, so the value is terminated even if the host writes nothing.
        char value[kMPValueBufferSize] = {};
        A_u_long actual = 0;
        if (data.AEGP_GetString(blob, kMPSection, kMPKey, "", kMPValueBufferSize, value, &actual))
            return false;
        // Only the exact text "1" counts as on.
        return std::strcmp(value, kMPOn) == 0;
    } catch (int) {
        return false;
    }
}
