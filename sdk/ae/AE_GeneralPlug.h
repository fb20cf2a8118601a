// The general plug-in (AEGP) suites: records of function pointers acquired by name and version through
// SPBasicSuite. To add a suite: declare its record here (kName, kVersion, functions in slot order), give
// the headless host an implementation, and acquire it with AEGP_SuiteHandler::Get<Record>().
#pragma once

#include "ae/AE_Effect.h"

using AEGP_PluginID = A_long;
using AEGP_MemSize = A_u_longlong;
using AEGP_LayerIDVal = A_long;
using AEGP_EffectIndex = A_long;
using AEGP_InstalledEffectKey = A_long;
/// Text the host hands over in its own memory handles (names, paths): UTF-16, zero-terminated.
using A_UTF16Char = char16_t;

struct AEGP_OpaqueProject;
struct AEGP_OpaqueItem;
struct AEGP_OpaqueComp;
struct AEGP_OpaqueLayer;
struct AEGP_OpaqueEffectRef;
struct AEGP_OpaqueStreamRef;
struct AEGP_OpaqueMemHandle;
using AEGP_KeyframeIndex = A_long;
struct AEGP_OpaqueFootage;
using AEGP_ProjectH = AEGP_OpaqueProject*;
using AEGP_ItemH = AEGP_OpaqueItem*;
using AEGP_CompH = AEGP_OpaqueComp*;
using AEGP_LayerH = AEGP_OpaqueLayer*;
using AEGP_EffectRefH = AEGP_OpaqueEffectRef*;
using AEGP_StreamRefH = AEGP_OpaqueStreamRef*;
using AEGP_MemHandle = AEGP_OpaqueMemHandle*;
using AEGP_FootageH = AEGP_OpaqueFootage*;

/// Flags of AEGP_NewMemHandle.
using AEGP_MemFlag = A_long;
enum : AEGP_MemFlag {
    AEGP_MemFlag_NONE = 0,
    AEGP_MemFlag_CLEAR = 1,
    /// The host reports no failure of this allocation itself; the caller handles it.
    AEGP_MemFlag_QUIET = 2,
};

using AEGP_ItemType = A_long;
enum : AEGP_ItemType {
    AEGP_ItemType_NONE = 0,
    AEGP_ItemType_FOLDER,
    AEGP_ItemType_COMP,
    AEGP_ItemType_SOLID_defunct,
    AEGP_ItemType_FOOTAGE,
};

/// Layer flags (AEGP_GetLayerFlags).
using AEGP_LayerFlags = A_long;
enum : AEGP_LayerFlags {
    AEGP_LayerFlag_NONE = 0,
    AEGP_LayerFlag_ADJUSTMENT_LAYER = 1L << 9,
    AEGP_LayerFlag_LAYER_IS_3D = 1L << 11,
};

using AEGP_CameraType = A_long;
enum : AEGP_CameraType {
    AEGP_CameraType_PERSPECTIVE = 0,
    AEGP_CameraType_ORTHOGRAPHIC = 1,
};

/// Longest installed-effect match name, terminator included.
constexpr A_long AEGP_MAX_EFFECT_MATCH_NAME_SIZE = 48;

using AEGP_LTimeMode = A_long;
enum : AEGP_LTimeMode {
    AEGP_LTimeMode_LayerTime = 0,
    AEGP_LTimeMode_CompTime = 1,
};

struct AEGP_TwoDVal {
    A_FpLong x, y;
};
struct AEGP_ThreeDVal {
    A_FpLong x, y, z;
};
struct AEGP_ColorVal {
    A_FpLong alphaF, redF, greenF, blueF;
};

/// Longest stream name, terminator included.
inline constexpr A_long AEGP_MAX_STREAM_NAME_SIZE = 64;
inline constexpr A_long AEGP_MAX_PROJ_NAME_SIZE = 128;

/// Kinds of layer (AEGP_GetLayerObjectType): only AV layers carry pixels of their own.
using AEGP_ObjectType = A_long;
enum : AEGP_ObjectType {
    AEGP_ObjectType_AV = 0,
    AEGP_ObjectType_LIGHT,
    AEGP_ObjectType_CAMERA,
    AEGP_ObjectType_TEXT,
    AEGP_ObjectType_VECTOR,
};

/// How a stream moves into (in) and out of (out) a keyframe.
using AEGP_KeyframeInterpolationType = A_long;
enum : AEGP_KeyframeInterpolationType {
    AEGP_KeyInterp_NONE = 0,
    AEGP_KeyInterp_LINEAR,
    AEGP_KeyInterp_BEZIER,
    AEGP_KeyInterp_HOLD,
};

/// Flags of a dynamic stream (AEGP_GetDynamicStreamFlags); set and cleared one at a time.
using AEGP_DynStreamFlags = A_long;
enum : AEGP_DynStreamFlags {
    AEGP_DynStreamFlag_ACTIVE_EYEBALL = 1,
    AEGP_DynStreamFlag_HIDDEN = 2,
    AEGP_DynStreamFlag_DISABLED = 16,
};

union AEGP_StreamVal2 {
    AEGP_ThreeDVal three_d;
    AEGP_TwoDVal two_d;
    A_FpLong one_d;
    AEGP_ColorVal color;
    PF_Handle arbH;
    AEGP_LayerIDVal layer_id;
};

/// A stream value read from the host; dispose it with AEGP_DisposeStreamValue.
struct AEGP_StreamValue2 {
    AEGP_StreamRefH streamH;
    AEGP_StreamVal2 val;
};

struct AEGP_MemorySuite1 {
    static constexpr const char* kName = "AEGP Memory Suite";
    static constexpr A_long kVersion = 1;
    PF_Err (*AEGP_NewMemHandle)(AEGP_PluginID plugin_id, const A_char* what, AEGP_MemSize size,
                                AEGP_MemFlag flags, AEGP_MemHandle* memPH);
    PF_Err (*AEGP_FreeMemHandle)(AEGP_MemHandle memH);
    PF_Err (*AEGP_LockMemHandle)(AEGP_MemHandle memH, void** ptr_to_ptr);
    PF_Err (*AEGP_UnlockMemHandle)(AEGP_MemHandle memH);
    PF_Err (*AEGP_GetMemHandleSize)(AEGP_MemHandle memH, AEGP_MemSize* sizeP);
    PF_Err (*AEGP_ResizeMemHandle)(const A_char* what, AEGP_MemSize new_size, AEGP_MemHandle memH);
    PF_Err (*AEGP_SetMemReportingOn)(A_Boolean turn_OnB);
    PF_Err (*AEGP_GetMemStats)(AEGP_PluginID plugin_id, A_long* countP, A_long* sizeP);
};

struct AEGP_PFInterfaceSuite1 {
    static constexpr const char* kName = "AEGP PF Interface Suite";
    static constexpr A_long kVersion = 1;
    PF_Err (*AEGP_GetEffectLayer)(PF_ProgPtr effect_ref, AEGP_LayerH* layerPH);
    PF_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID plugin_id, PF_ProgPtr effect_ref,
                                         AEGP_EffectRefH* effectPH);
    PF_Err (*AEGP_ConvertEffectToCompTime)(PF_ProgPtr effect_ref, A_long what_timeL, A_u_long time_scaleLu,
                                           A_Time* comp_timePT);
    /// The camera layer the effect sees at the composition time; null when the default view applies.
    PF_Err (*AEGP_GetEffectCamera)(PF_ProgPtr effect_ref, const A_Time* comp_timePT,
                                   AEGP_LayerH* camera_layerPH);
    PF_Err (*AEGP_GetEffectCameraMatrix)(PF_ProgPtr effect_ref, const A_Time* comp_timePT,
                                         A_Matrix4* camera_matrixP, A_FpLong* dist_to_image_planePF,
                                         A_short* image_plane_widthPL, A_short* image_plane_heightPL);
};

struct AEGP_ProjSuite8 {
    static constexpr const char* kName = "AEGP Proj Suite";
    static constexpr A_long kVersion = 8;
    PF_Err (*AEGP_GetNumProjects)(A_long* num_projPL);
    PF_Err (*AEGP_GetProjectByIndex)(A_long proj_index, AEGP_ProjectH* projPH);
    /// The root folder: the parent of every top-level item; it is not among the project's items.
    PF_Err (*AEGP_GetProjectRootFolder)(AEGP_ProjectH projH, AEGP_ItemH* root_folderPH);
    /// The project's name, zero-terminated, into a buffer of AEGP_MAX_PROJ_NAME_SIZE bytes.
    PF_Err (*AEGP_GetProjectName)(AEGP_ProjectH projH, A_char* nameZ);
};

struct AEGP_ItemSuite13 {
    static constexpr const char* kName = "AEGP Item Suite";
    static constexpr A_long kVersion = 13;
    PF_Err (*AEGP_GetFirstProjItem)(AEGP_ProjectH projH, AEGP_ItemH* itemPH);
    /// Writes null after the last item.
    PF_Err (*AEGP_GetNextProjItem)(AEGP_ProjectH projH, AEGP_ItemH itemH, AEGP_ItemH* next_itemPH);
    PF_Err (*AEGP_GetItemType)(AEGP_ItemH itemH, AEGP_ItemType* item_typeP);
    PF_Err (*AEGP_GetItemID)(AEGP_ItemH itemH, A_long* item_idPL);
    PF_Err (*AEGP_GetItemDimensions)(AEGP_ItemH itemH, A_long* widthPL, A_long* heightPL);
    /// A new memory handle (the caller frees it) holding the item's name as UTF-16.
    PF_Err (*AEGP_GetItemName)(AEGP_PluginID plugin_id, AEGP_ItemH itemH, AEGP_MemHandle* unicode_namePH);
    /// The folder holding the item (the root folder for top-level items).
    PF_Err (*AEGP_GetItemParentFolder)(AEGP_ItemH itemH, AEGP_ItemH* parent_folderPH);
    /// A new folder at the end of the item order, in the given folder (null: the root folder).
    PF_Err (*AEGP_CreateNewFolder)(const A_UTF16Char* nameZ, AEGP_ItemH parent_folderH0,
                                   AEGP_ItemH* new_folderPH);
    /// Deletes the item (a folder with its contents); layers that showed it lose their source.
    PF_Err (*AEGP_DeleteItem)(AEGP_ItemH itemH);
};

struct AEGP_CompSuite15 {
    static constexpr const char* kName = "AEGP Comp Suite";
    static constexpr A_long kVersion = 15;
    PF_Err (*AEGP_GetCompFromItem)(AEGP_ItemH itemH, AEGP_CompH* compPH);
    PF_Err (*AEGP_GetItemFromComp)(AEGP_CompH compH, AEGP_ItemH* itemPH);
};

struct AEGP_LayerSuite13 {
    static constexpr const char* kName = "AEGP Layer Suite";
    static constexpr A_long kVersion = 13;
    PF_Err (*AEGP_GetCompNumLayers)(AEGP_CompH compH, A_long* num_layersPL);
    PF_Err (*AEGP_GetCompLayerByIndex)(AEGP_CompH compH, A_long layer_indexL, AEGP_LayerH* layerPH);
    PF_Err (*AEGP_GetLayerIndex)(AEGP_LayerH layerH, A_long* layer_indexPL);
    PF_Err (*AEGP_GetLayerSourceItem)(AEGP_LayerH layerH, AEGP_ItemH* source_itemPH);
    PF_Err (*AEGP_GetLayerParentComp)(AEGP_LayerH layerH, AEGP_CompH* compPH);
    PF_Err (*AEGP_GetLayerID)(AEGP_LayerH layerH, AEGP_LayerIDVal* id_valP);
    PF_Err (*AEGP_GetLayerObjectType)(AEGP_LayerH layerH, AEGP_ObjectType* object_type);
    PF_Err (*AEGP_GetLayerFlags)(AEGP_LayerH layerH, AEGP_LayerFlags* layer_flagsP);
    PF_Err (*AEGP_IsLayer3D)(AEGP_LayerH layerH, A_Boolean* is_3DPB);
    /// The layer's layer-to-world matrix at a composition time.
    PF_Err (*AEGP_GetLayerToWorldXform)(AEGP_LayerH layerH, const A_Time* comp_timeP, A_Matrix4* transform);
    /// The layer's own time at a composition time (the layer's start time taken off).
    PF_Err (*AEGP_ConvertCompToLayerTime)(AEGP_LayerH layerH, const A_Time* comp_timeP, A_Time* layer_timeP);
    /// New memory handles (the caller frees them) holding, as UTF-16, the layer's own name (empty when the
    /// user never renamed it) and its source's name (empty without a source); either may be null.
    PF_Err (*AEGP_GetLayerName)(AEGP_PluginID plugin_id, AEGP_LayerH layerH,
                                AEGP_MemHandle* utf_layer_namePH0, AEGP_MemHandle* utf_source_namePH0);
};

struct AEGP_CameraSuite2 {
    static constexpr const char* kName = "AEGP Camera Suite";
    static constexpr A_long kVersion = 2;
    PF_Err (*AEGP_GetCameraType)(AEGP_LayerH camera_layerH, AEGP_CameraType* camera_typeP);
    PF_Err (*AEGP_GetDefaultCameraDistanceToImagePlane)(AEGP_CompH compH, A_FpLong* dist_to_planePF);
};

struct AEGP_EffectSuite3 {
    static constexpr const char* kName = "AEGP Effect Suite";
    static constexpr A_long kVersion = 3;
    PF_Err (*AEGP_GetLayerNumEffects)(AEGP_LayerH layerH, A_long* num_effectsPL);
    PF_Err (*AEGP_GetLayerEffectByIndex)(AEGP_PluginID plugin_id, AEGP_LayerH layerH,
                                         AEGP_EffectIndex layer_effect_indexL, AEGP_EffectRefH* effectPH);
    PF_Err (*AEGP_GetInstalledKeyFromLayerEffect)(AEGP_EffectRefH effectH,
                                                  AEGP_InstalledEffectKey* installed_keyP);
    /// Calls the instance's entry point with the command and extra, as the host calls it itself.
    PF_Err (*AEGP_EffectCallGeneric)(AEGP_PluginID plugin_id, AEGP_EffectRefH effectH, const A_Time* timePT,
                                     PF_Cmd effect_cmd, void* effect_extraPV);
    PF_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effectH);
    /// The current definition union (and type) of one parameter of the instance.
    PF_Err (*AEGP_GetEffectParamUnionByIndex)(AEGP_PluginID plugin_id, AEGP_EffectRefH effectH,
                                              PF_ParamIndex param_index, PF_ParamType* param_typeP,
                                              PF_ParamDefUnion* uP0);
    /// Copies the installed effect's match name (at most AEGP_MAX_EFFECT_MATCH_NAME_SIZE bytes).
    PF_Err (*AEGP_GetEffectMatchName)(AEGP_InstalledEffectKey installed_key, A_char* match_nameZ);
};

/// The Stream suite. Versions 7 and 9 share one slot layout here: the host serves both from one record.
template <A_long Version>
struct AEGP_StreamSuiteRecord {
    static constexpr const char* kName = "AEGP Stream Suite";
    static constexpr A_long kVersion = Version;
    PF_Err (*AEGP_GetEffectNumParamStreams)(AEGP_EffectRefH effect_refH, A_long* num_paramsPL);
    PF_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID plugin_id, AEGP_EffectRefH effect_refH,
                                             PF_ParamIndex param_index, AEGP_StreamRefH* streamPH);
    PF_Err (*AEGP_DisposeStream)(AEGP_StreamRefH streamH);
    /// An arbitrary-data value comes as a copy owned by the value; AEGP_DisposeStreamValue frees it.
    PF_Err (*AEGP_GetNewStreamValue)(AEGP_PluginID plugin_id, AEGP_StreamRefH streamH,
                                     AEGP_LTimeMode time_mode, const A_Time* timeP, A_Boolean pre_expressionB,
                                     AEGP_StreamValue2* valueP);
    PF_Err (*AEGP_DisposeStreamValue)(AEGP_StreamValue2* valueP);
    /// Sets the static value of a stream without keyframes; the host copies an arbitrary-data handle
    /// (the caller keeps its own).
    PF_Err (*AEGP_SetStreamValue)(AEGP_PluginID plugin_id, AEGP_StreamRefH streamH,
                                  AEGP_StreamValue2* valueP);
    /// The stream's name as zero-terminated UTF-8 into a buffer of AEGP_MAX_STREAM_NAME_SIZE bytes.
    PF_Err (*AEGP_GetStreamName)(AEGP_PluginID plugin_id, AEGP_StreamRefH streamH, A_Boolean force_englishB,
                                 A_char* nameZ);
};
using AEGP_StreamSuite7 = AEGP_StreamSuiteRecord<7>;
using AEGP_StreamSuite9 = AEGP_StreamSuiteRecord<9>;

struct AEGP_DynamicStreamSuite5 {
    static constexpr const char* kName = "AEGP Dynamic Stream Suite";
    static constexpr A_long kVersion = 5;
    PF_Err (*AEGP_GetNewParentStreamRef)(AEGP_PluginID plugin_id, AEGP_StreamRefH streamH,
                                         AEGP_StreamRefH* parentPH);
    PF_Err (*AEGP_GetStreamIndexInParent)(AEGP_StreamRefH streamH, A_long* indexPL);
    PF_Err (*AEGP_GetDynamicStreamFlags)(AEGP_StreamRefH streamH, AEGP_DynStreamFlags* flagsP);
    /// Sets or clears one flag; an undoable change joins the open undo group.
    PF_Err (*AEGP_SetDynamicStreamFlag)(AEGP_StreamRefH streamH, AEGP_DynStreamFlags one_flag,
                                        A_Boolean undoableB, A_Boolean setB);
    /// Renames the stream (zero-terminated UTF-8, shorter than AEGP_MAX_STREAM_NAME_SIZE bytes).
    PF_Err (*AEGP_SetStreamName)(AEGP_StreamRefH streamH, const A_char* nameZ);
};

struct AEGP_KeyframeSuite4 {
    static constexpr const char* kName = "AEGP Keyframe Suite";
    static constexpr A_long kVersion = 4;
    PF_Err (*AEGP_GetStreamNumKFs)(AEGP_StreamRefH streamH, A_long* num_kfsPL);
    /// The keyframe's time, in the time scale the keyframe was made with.
    PF_Err (*AEGP_GetKeyframeTime)(AEGP_StreamRefH streamH, AEGP_KeyframeIndex key_index,
                                   AEGP_LTimeMode time_mode, A_Time* timePT);
    /// A keyframe at the time (the one there when it exists), holding the stream's value at that time;
    /// new keyframes move linearly in and out.
    PF_Err (*AEGP_InsertKeyframe)(AEGP_StreamRefH streamH, AEGP_LTimeMode time_mode, const A_Time* timePT,
                                  AEGP_KeyframeIndex* key_indexP);
    PF_Err (*AEGP_DeleteKeyframe)(AEGP_StreamRefH streamH, AEGP_KeyframeIndex key_index);
    PF_Err (*AEGP_GetNewKeyframeValue)(AEGP_PluginID plugin_id, AEGP_StreamRefH streamH,
                                       AEGP_KeyframeIndex key_index, AEGP_StreamValue2* valueP);
    /// The host copies an arbitrary-data handle (the caller keeps its own).
    PF_Err (*AEGP_SetKeyframeValue)(AEGP_StreamRefH streamH, AEGP_KeyframeIndex key_index,
                                    const AEGP_StreamValue2* valueP);
    PF_Err (*AEGP_GetKeyframeInterpolation)(AEGP_StreamRefH streamH, AEGP_KeyframeIndex key_index,
                                            AEGP_KeyframeInterpolationType* in_interpP0,
                                            AEGP_KeyframeInterpolationType* out_interpP0);
    PF_Err (*AEGP_SetKeyframeInterpolation)(AEGP_StreamRefH streamH, AEGP_KeyframeIndex key_index,
                                            AEGP_KeyframeInterpolationType in_interp,
                                            AEGP_KeyframeInterpolationType out_interp);
};

/// How the host reads a new footage file: 2 takes the file as it is, without a dialog or guessing.
using AEGP_InterpretationStyle = A_long;
enum : AEGP_InterpretationStyle {
    AEGP_InterpretationStyle_NO_DIALOG_GUESS = 0,
    AEGP_InterpretationStyle_DIALOG_OK = 1,
    AEGP_InterpretationStyle_NO_DIALOG_NO_GUESS = 2,
};

/// The system a placeholder's path was written on.
using AEGP_Platform = A_long;
enum : AEGP_Platform {
    AEGP_Platform_MAC = 0,
    AEGP_Platform_WIN = 1,
};

/// What a footage item's main source is: none, a missing file, solid colour, or the signature (file-type
/// code) of the import module that reads it.
using AEGP_FootageSignature = A_long;
enum : AEGP_FootageSignature {
    AEGP_FootageSignature_NONE = 0,
    AEGP_FootageSignature_MISSING = AE_FourCharCode("MISS"),
    AEGP_FootageSignature_SOLID = AE_FourCharCode("Soli"),
};

/// A file-type code of the import modules ('TQF_').
using AEIO_FileType = A_long;

struct AEGP_FootageLayerKey;
struct AEGP_FileSequenceImportOptions;

struct AEGP_FootageSuite5 {
    static constexpr const char* kName = "AEGP Footage Suite";
    static constexpr A_long kVersion = 5;
    /// The item's main footage; the host keeps it (do not dispose it).
    PF_Err (*AEGP_GetMainFootageFromItem)(AEGP_ItemH itemH, AEGP_FootageH* footagePH);
    /// A new memory handle (the caller frees it) holding the path of one file of the footage as UTF-16.
    PF_Err (*AEGP_GetFootagePath)(AEGP_FootageH footageH, A_long frame_numL, A_long file_indexL,
                                  AEGP_MemHandle* unicode_pathPH);
    PF_Err (*AEGP_GetFootageSignature)(AEGP_FootageH footageH, AEGP_FootageSignature* sigP);
    /// New footage from a file through the import module registered for its kind; the caller owns it
    /// until it is added to the project or disposed.
    PF_Err (*AEGP_NewFootage)(AEGP_PluginID plugin_id, const A_UTF16Char* pathZ,
                              const AEGP_FootageLayerKey* layer_infoP0,
                              const AEGP_FileSequenceImportOptions* sequence_optionsP0,
                              AEGP_InterpretationStyle interp_style, void* reserved,
                              AEGP_FootageH* footagePH);
    /// Adds footage to the project in the folder; the project owns it from then on.
    PF_Err (*AEGP_AddFootageToProject)(AEGP_FootageH footageH, AEGP_ItemH folderH, AEGP_ItemH* added_itemPH0);
    PF_Err (*AEGP_DisposeFootage)(AEGP_FootageH footageH);
    /// Footage standing for a file that is missing: no module reads it.
    PF_Err (*AEGP_NewPlaceholderFootageWithPath)(AEGP_PluginID plugin_id, const A_UTF16Char* pathZ,
                                                 AEGP_Platform path_platform, AEIO_FileType file_type,
                                                 A_long widthL, A_long heightL, const A_Time* durationPT,
                                                 AEGP_FootageH* footagePH);
};
