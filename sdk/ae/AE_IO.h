// File-import modules (AEIO): what a general plug-in hands the host so that it reads a kind of file as
// footage: the module information, the function block of callbacks, and the "AEGP IO In Suite" through
// which the callbacks fill the host's import record (the host's record of one imported file).
#pragma once

#include "ae/AE_GeneralPlug.h"
#include "ae/AE_GeneralPlugHooks.h"

struct AEIO_OpaqueInSpec;
using AEIO_InSpecH = AEIO_OpaqueInSpec*;
/// Memory handles of the import modules (options, flat options, paths) are host memory handles.
using AEIO_Handle = AEGP_MemHandle;
using AEIO_ModuleSignature = A_long;

/// Module flags (AEIO_ModuleInfo::flags).
using AEIO_ModuleFlags = A_long;
enum : AEIO_ModuleFlags {
    AEIO_MFlag_INPUT = 1 << 0,
    AEIO_MFlag_OUTPUT = 1 << 1,
    AEIO_MFlag_FILE = 1 << 2,
    AEIO_MFlag_STILL = 1 << 3,
    AEIO_MFlag_NO_TIME = 1 << 6,
    AEIO_MFlag_NO_OPTIONS = 1 << 16,
};

/// Any creator of a file-type code.
constexpr A_long AEIO_ANY_CREATOR = -1;
constexpr A_long AEIO_MAX_MODULE_NAME_LEN = 31;
constexpr A_long AEIO_MAX_READ_KINDS = 16;
constexpr A_long AEIO_MAX_AUX_EXTENSIONS = 16;

/// One kind of file a module reads: a file-type code with its creator, or an extension (pad 0, the
/// extension with its dot, e.g. ".tqf"). An entry whose pad is 0 and whose text starts with '.' is an
/// extension.
union AEIO_FileKind {
    struct {
        AEIO_FileType type;
        A_long creator;
    } mac;
    struct {
        A_short pad;
        A_char extension[6];
    } ext;
};
static_assert(sizeof(AEIO_FileKind) == 8);

struct AEIO_ModuleInfo {
    AEIO_ModuleSignature sig;
    A_char name[AEIO_MAX_MODULE_NAME_LEN + 1];
    AEIO_ModuleFlags flags;
    A_long flags2;
    A_long max_width;
    A_long max_height;
    A_short num_filetypes;
    A_short num_extensions;
    A_short num_clips;
    A_short pad;
    AEIO_FileKind create_kind;
    AEIO_FileKind create_ext;
    AEIO_FileKind read_kinds[AEIO_MAX_READ_KINDS];
    A_short num_aux_extensionsS;
    AEIO_FileKind aux_ext[AEIO_MAX_AUX_EXTENSIONS];
};

/// Shows a message to the user (message number 0 is plain information).
using AEIO_MessageFunc = PF_Err (*)(A_long error_number, const A_char* messageZ);

/// What every callback receives.
struct AEIO_BasicData {
    A_long reserved;
    SPBasicSuite* pica_basicP;
    AEGP_PluginID aegp_plug_id;
    AEIO_MessageFunc msg_func;
};

/// The texts the host shows about a file.
constexpr A_long AEIO_MAX_MESSAGE_LEN = 255;
struct AEIO_Verbiage {
    A_char name[AEIO_MAX_MESSAGE_LEN + 1];
    A_char type[AEIO_MAX_MESSAGE_LEN + 1];
    A_char sub_type[AEIO_MAX_MESSAGE_LEN + 1];
};

/// How the alpha of a file is to be read.
struct AEIO_AlphaLabel {
    A_short version;
    A_long flags;
    A_u_char red, green, blue;
    A_long alpha;
};
constexpr A_short AEIO_AlphaLabel_VERSION = 0x0101;

struct AEIO_DrawSparseFramePB {
    A_Time tr;
    A_long qual;
    PF_RationalScale rs;
    A_long channel_mask;
};

struct AEIO_InterruptFuncs;
using AEIO_DrawingFlags = A_long;
using AEIO_SndQuality = A_long;
struct AEIO_OpaqueOutSpec;
using AEIO_OutSpecH = AEIO_OpaqueOutSpec*;

/// Result that asks the host to do what it does by default.
constexpr PF_Err AEIO_Err_USE_DFLT_CALLBACK = 9992;

/// Output depth flags.
constexpr A_long AEIO_SupportedDepthFlags_DEPTH_32 = 0x10;
constexpr A_long AEIO_SupportedDepthFlags_DEPTH_32_ALPHA = 0x80;

using AEIO_InputCallback = PF_Err (*)(AEIO_BasicData* basic_dataP, AEIO_InSpecH inH);
using AEIO_OutputCallback = PF_Err (*)(AEIO_BasicData* basic_dataP, AEIO_OutSpecH outH);
/// A slot the host never calls for an input-only module that declares no such service.
using AEIO_UnusedCallback = PF_Err (*)();

/// The function block, version 4: 49 slots; a module leaves the ones it does not serve null.
struct AEIO_FunctionBlock4 {
    // --- input
    PF_Err (*AEIO_InitInSpecFromFile)(AEIO_BasicData* basic_dataP, const A_UTF16Char* file_pathZ,
                                      AEIO_InSpecH inH);
    PF_Err (*AEIO_InitInSpecInteractive)(AEIO_BasicData* basic_dataP, AEIO_InSpecH inH);
    AEIO_InputCallback AEIO_DisposeInSpec;
    PF_Err (*AEIO_FlattenOptions)(AEIO_BasicData* basic_dataP, AEIO_InSpecH inH, AEIO_Handle* flat_optionsPH);
    PF_Err (*AEIO_InflateOptions)(AEIO_BasicData* basic_dataP, AEIO_InSpecH inH, AEIO_Handle flat_optionsH);
    PF_Err (*AEIO_SynchInSpec)(AEIO_BasicData* basic_dataP, AEIO_InSpecH inH, A_Boolean* changed0);
    PF_Err (*AEIO_GetActiveExtent)(AEIO_BasicData* basic_dataP, AEIO_InSpecH inH, const A_Time* tr,
                                   PF_Rect* extent);
    PF_Err (*AEIO_GetInSpecInfo)(AEIO_BasicData* basic_dataP, AEIO_InSpecH inH, AEIO_Verbiage* verbiageP);
    PF_Err (*AEIO_DrawSparseFrame)(AEIO_BasicData* basic_dataP, AEIO_InSpecH inH,
                                   const AEIO_DrawSparseFramePB* sparse_framePPB, PF_EffectWorld* wP,
                                   AEIO_DrawingFlags* draw_flagsP);
    PF_Err (*AEIO_GetDimensions)(AEIO_BasicData* basic_dataP, AEIO_InSpecH inH, const AEIO_InterruptFuncs*,
                                 A_long* widthPL, A_long* heightPL);
    PF_Err (*AEIO_GetDuration)(AEIO_BasicData* basic_dataP, AEIO_InSpecH inH, A_Time* trP);
    PF_Err (*AEIO_GetTime)(AEIO_BasicData* basic_dataP, AEIO_InSpecH inH, A_Time* tr);
    PF_Err (*AEIO_GetSound)(AEIO_BasicData* basic_dataP, AEIO_InSpecH inH, AEIO_SndQuality quality,
                            const AEIO_InterruptFuncs* interrupt0, const A_Time* startPT, const A_Time* durPT,
                            A_u_long start_sampLu, A_u_long num_samplesLu, void* dataPV);
    PF_Err (*AEIO_InqNextFrameTime)(AEIO_BasicData* basic_dataP, AEIO_InSpecH inH, const A_Time* base_time_tr,
                                    A_long direction, A_Boolean* found0, A_Time* key_time_tr0);
    // --- output
    AEIO_OutputCallback AEIO_InitOutputSpec;
    PF_Err (*AEIO_GetFlatOutputOptions)(AEIO_BasicData* basic_dataP, AEIO_OutSpecH outH,
                                        AEIO_Handle* optionsH);
    AEIO_OutputCallback AEIO_DisposeOutputOptions;
    PF_Err (*AEIO_UserOptionsDialog)(AEIO_BasicData* basic_dataP, AEIO_OutSpecH outH, const PF_EffectWorld*,
                                     A_Boolean* user_interacted0);
    PF_Err (*AEIO_GetOutputInfo)(AEIO_BasicData* basic_dataP, AEIO_OutSpecH outH, AEIO_Verbiage* verbiageP);
    AEIO_OutputCallback AEIO_OutputInfoChanged;
    PF_Err (*AEIO_SetOutputFile)(AEIO_BasicData* basic_dataP, AEIO_OutSpecH outH,
                                 const A_UTF16Char* file_pathZ);
    AEIO_OutputCallback AEIO_StartAdding;
    AEIO_OutputCallback AEIO_AddFrame;
    AEIO_OutputCallback AEIO_EndAdding;
    AEIO_OutputCallback AEIO_OutputFrame;
    AEIO_OutputCallback AEIO_WriteLabels;
    AEIO_OutputCallback AEIO_GetSizes;
    AEIO_OutputCallback AEIO_Flush;
    AEIO_InputCallback AEIO_AddSoundChunk;
    AEIO_UnusedCallback AEIO_Reserved1;
    PF_Err (*AEIO_GetDepths)(AEIO_BasicData* basic_dataP, AEIO_OutSpecH outH, A_long* which);
    PF_Err (*AEIO_GetOutputSuffix)(AEIO_BasicData* basic_dataP, AEIO_OutSpecH outH, A_char* suffix);
    PF_Err (*AEIO_SeqOptionsDlg)(AEIO_BasicData* basic_dataP, AEIO_InSpecH inH, A_Boolean* user_interactedPB);
    AEIO_InputCallback AEIO_GetNumAuxChannels;
    AEIO_InputCallback AEIO_GetAuxChannelDesc;
    AEIO_InputCallback AEIO_DrawAuxChannel;
    AEIO_InputCallback AEIO_FreeAuxChannel;
    AEIO_InputCallback AEIO_NumAuxFiles;
    AEIO_InputCallback AEIO_GetNthAuxFileSpec;
    AEIO_InputCallback AEIO_CloseSourceFiles;
    AEIO_InputCallback AEIO_CountUserData;
    AEIO_OutputCallback AEIO_SetUserData;
    AEIO_InputCallback AEIO_GetUserData;
    AEIO_OutputCallback AEIO_AddMarker;
    PF_Err (*AEIO_VerifyFileImportable)(AEIO_BasicData* basic_dataP, AEIO_ModuleSignature sig,
                                        const A_UTF16Char* file_pathZ, A_Boolean* importablePB);
    AEIO_UnusedCallback AEIO_UserAudioOptionsDialog;
    AEIO_UnusedCallback AEIO_AddMarker3;
    AEIO_UnusedCallback AEIO_GetMimeType;
    PF_Err (*AEIO_Idle)(AEIO_BasicData* basic_dataP, AEIO_ModuleSignature sig, A_long* idle_flags0);
};
static_assert(sizeof(AEIO_FunctionBlock4) == 49 * sizeof(void*), "the host reads 49 slots");

struct AEGP_IOInSuite5 {
    static constexpr const char* kName = "AEGP IO In Suite";
    static constexpr A_long kVersion = 5;
    /// The module's options handle kept with the import record (null before the module sets one).
    PF_Err (*AEGP_GetInSpecOptionsHandle)(AEIO_InSpecH inH, void** optionsPPV);
    /// Sets the options handle; the one it replaces is handed back for the module to free.
    PF_Err (*AEGP_SetInSpecOptionsHandle)(AEIO_InSpecH inH, void* optionsPV, void** old_optionsPPV);
    /// A new memory handle (the caller frees it) holding the file's path as UTF-16.
    PF_Err (*AEGP_GetInSpecFilePath)(AEIO_InSpecH inH, AEIO_Handle* file_nameZH);
    PF_Err (*AEGP_SetInSpecDepth)(AEIO_InSpecH inH, A_short depthS);
    PF_Err (*AEGP_SetInSpecDuration)(AEIO_InSpecH inH, const A_Time* durationP);
    PF_Err (*AEGP_SetInSpecDimensions)(AEIO_InSpecH inH, A_long widthL, A_long heightL);
    PF_Err (*AEGP_SetInSpecAlphaLabel)(AEIO_InSpecH inH, const AEIO_AlphaLabel* alphaP);
};
