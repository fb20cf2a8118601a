// Application-level general plug-in suites: registration and quiet errors (Utility), and the
// application's persistent preferences (Persistent Data). Slot orders are ours, fixed here.
#pragma once

#include "ae/AE_GeneralPlug.h"

using AEGP_GlobalRefcon = void*;

struct AEGP_UtilitySuite6 {
    static constexpr const char* kName = "AEGP Utility Suite";
    static constexpr A_long kVersion = 6;
    /// Registers a plug-in by name and hands out its ID.
    PF_Err (*AEGP_RegisterWithAEGP)(AEGP_GlobalRefcon global_refcon, const A_char* plugin_name,
                                    AEGP_PluginID* plugin_id);
    PF_Err (*AEGP_StartQuietErrors)(void* err_state);
    PF_Err (*AEGP_EndQuietErrors)(A_Boolean report_quieted_errors, void* err_state);
};

struct AEGP_OpaquePersistentBlob;
using AEGP_PersistentBlobH = AEGP_OpaquePersistentBlob*;

/// Sections of key/value texts: the application's preferences are the application blob.
struct AEGP_PersistentDataSuite3 {
    static constexpr const char* kName = "AEGP Persistent Data Suite";
    static constexpr A_long kVersion = 3;
    PF_Err (*AEGP_GetApplicationBlob)(AEGP_PersistentBlobH* blobPH);
    PF_Err (*AEGP_DoesKeyExist)(AEGP_PersistentBlobH blobH, const A_char* section_key,
                                const A_char* value_key, A_Boolean* existsPB);
    /// Copies the value (or the default when the key is missing) into buffer, cut to buf_size - 1
    /// bytes and terminated; actual_buf_sizeP receives the full size with the terminator.
    PF_Err (*AEGP_GetString)(AEGP_PersistentBlobH blobH, const A_char* section_key, const A_char* value_key,
                             const A_char* defaultPC, A_u_long buf_size, A_char* bufferPC,
                             A_u_long* actual_buf_sizeP);
    PF_Err (*AEGP_SetString)(AEGP_PersistentBlobH blobH, const A_char* section_key, const A_char* value_key,
                             const A_char* valuePC);
};
