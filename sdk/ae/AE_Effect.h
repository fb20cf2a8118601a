// The effect API: selectors, the records handed to EntryPointFunc, worlds, parameters and extras.
#pragma once

#include "ae/AE_EffectUI.h"
#include "ae/AE_Errors.h"
#include "ae/SPBasic.h"

/// Host commands (selectors) passed to EntryPointFunc.
using PF_Cmd = A_long;
enum : PF_Cmd {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
    PF_Cmd_COMPLETELY_GENERAL = 17,
    PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
    PF_Cmd_AUDIO_RENDER = 19,
    PF_Cmd_AUDIO_SETUP = 20,
    PF_Cmd_AUDIO_SETDOWN = 21,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24,
    PF_Cmd_RESERVED_25 = 25,
    PF_Cmd_RESERVED_26 = 26,
    PF_Cmd_RESERVED_27 = 27,
    PF_Cmd_GET_FLATTENED_SEQUENCE_DATA = 28,
    PF_Cmd_RESERVED_29 = 29,
    PF_Cmd_RESERVED_30 = 30,
    PF_Cmd_NUM_CMDS = 31,
};

/// Behaviour flags an effect declares at global setup (out_flags).
enum : A_long {
    PF_OutFlag_NONE = 0,
    PF_OutFlag_KEEP_RESOURCE_OPEN = 1L << 0,
    PF_OutFlag_WIDE_TIME_INPUT = 1L << 1,
    PF_OutFlag_NON_PARAM_VARY = 1L << 2,
    PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING = 1L << 4,
    PF_OutFlag_I_DO_DIALOG = 1L << 5,
    PF_OutFlag_REFRESH_UI = 1L << 11,
    PF_OutFlag_CUSTOM_UI = 1L << 15,
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 1L << 20,
    PF_OutFlag_I_USE_SHUTTER_ANGLE = 1L << 22,
    PF_OutFlag_DEEP_COLOR_AWARE = 1L << 25,
    PF_OutFlag_FORCE_RERENDER = 1L << 18,
};

/// Second word of behaviour flags (out_flags2).
enum : A_long {
    PF_OutFlag2_NONE = 0,
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 1L << 3,
    PF_OutFlag2_SUPPORTS_SMART_RENDER = 1L << 10,
    PF_OutFlag2_FLOAT_COLOR_AWARE = 1L << 12,
    PF_OutFlag2_AE13_5_THREADSAFE = 1L << 22,
    PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA = 1L << 23,
};

constexpr int PF_MAX_EFFECT_NAME_LEN = 31;
constexpr int PF_MAX_EFFECT_MSG_LEN = 255;
constexpr int PF_MAX_PARAM_NAME_LEN = 31;
/// Room of the UTF-16 paths get_platform_data writes, terminator included.
constexpr int PF_MAX_PATH_UTF16 = 1024;

/// The host's application identifier of Premiere Pro, 'PrMr'.
constexpr A_long PF_ApplId_PREMIERE = 0x50724D72;
/// The application identifier After Effects reports, 'FXTC'.
constexpr A_long PF_ApplId_AFTER_EFFECTS = 0x46585443;

/// Which platform value get_platform_data answers.
using PF_PlatDataID = A_long;
enum : PF_PlatDataID {
    PF_PlatData_MAIN_WND = 0,
    PF_PlatData_EXE_FILE_PATH_W = 6,
    PF_PlatData_RES_FILE_PATH_W = 7,
};

/// Handle callbacks of the host: memory that the host owns and the plug-in locks to use.
struct PF_HandleCallbacks {
    PF_Handle (*host_new_handle)(A_HandleSize size);
    void* (*host_lock_handle)(PF_Handle h);
    void (*host_unlock_handle)(PF_Handle h);
    void (*host_dispose_handle)(PF_Handle h);
    A_HandleSize (*host_get_handle_size)(PF_Handle h);
    PF_Err (*host_resize_handle)(A_HandleSize new_size, PF_Handle* handle);
};

/// The same callbacks reached by name through the basic suite.
struct PF_HandleSuite2 : PF_HandleCallbacks {
    static constexpr const char* kName = "PF Handle Suite";
    static constexpr A_long kVersion = 2;
};

/// The host's C-library style text functions.
struct PF_ANSICallbacks {
    A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
    A_char* (*strcpy)(A_char* dest, const A_char* src);
};

struct PF_ANSISuite1 : PF_ANSICallbacks {
    static constexpr const char* kName = "PF ANSI Suite";
    static constexpr A_long kVersion = 1;
};

struct PF_LayerDef;

/// Utility callbacks of in_data->utils.
struct PF_UtilCallbacks {
    PF_HandleCallbacks handles;
    PF_ANSICallbacks ansi;
    /// Writes a platform value (file paths as zero-terminated UTF-16 of at most PF_MAX_PATH_UTF16 units).
    PF_Err (*get_platform_data)(PF_ProgPtr effect_ref, PF_PlatDataID which, void* data);
    /// Copies a rectangle of one world into a rectangle of another of the same depth, scaling when the
    /// sizes differ (null rectangles: whole worlds).
    PF_Err (*copy)(PF_ProgPtr effect_ref, PF_LayerDef* src, PF_LayerDef* dst, PF_Rect* src_r, PF_Rect* dst_r);
};

struct PF_ParamDef;

/// Events a custom UI asks for (PF_CustomUIInfo::events).
enum : A_long {
    PF_CustomEFlag_NONE = 0,
    PF_CustomEFlag_COMP = 1L << 0,
    PF_CustomEFlag_LAYER = 1L << 1,
    PF_CustomEFlag_EFFECT = 1L << 2,
};

struct PF_CustomUIInfo {
    A_long reserved;
    A_long macContext;
    A_long events;
    A_long comp_ui_width;
    A_long comp_ui_height;
    A_long comp_ui_alignment;
    A_long layer_ui_width;
    A_long layer_ui_height;
    A_long layer_ui_alignment;
    A_long preview_ui_width;
    A_long preview_ui_height;
    A_long preview_ui_alignment;
};

/// Interaction callbacks of in_data->inter.
struct PF_InteractCallbacks {
    /// Appends a definition when index is -1; the host copies it.
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def);
    PF_Err (*register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo* cust_info);
    /// Nonzero (PF_Interrupt_CANCEL) when the user asked the current render to stop.
    PF_Err (*abort)(PF_ProgPtr effect_ref);
    /// Reports progress; returns the abort state like abort.
    PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
    /// The parameter's value at a time (the host's copy); every checkout is checked in again.
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
};

struct PF_SpecVersion {
    A_short major;
    A_short minor;
};

/// What the host hands the effect with every call.
struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    PF_SpecVersion version;
    A_long appl_id;
    A_long num_params;
    A_long current_time;
    A_long time_step;
    A_long total_time;
    A_long local_time_step;
    A_u_long time_scale;
    PF_Fixed shutter_angle;
    A_long width;
    A_long height;
    PF_Rect extent_hint;
    A_long output_origin_x;
    A_long output_origin_y;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    A_long in_flags;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    SPBasicSuite* pica_basicP;
};

/// What the effect hands back to the host.
struct PF_OutData {
    A_u_long my_version;
    A_char name[PF_MAX_EFFECT_NAME_LEN + 1];
    PF_Handle global_data;
    A_long num_params;
    PF_Handle sequence_data;
    A_long flat_sdata_size;
    PF_Handle frame_data;
    A_long width;
    A_long height;
    PF_Point origin;
    A_long out_flags;
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
    A_long out_flags2;
};

/// The largest channel value of a 16-bit pixel.
inline constexpr A_long PF_MAX_CHAN16 = 32768;

/// Pixels of the three world depths: 8 bits, 16 bits (channel range 0 to 32768) and 32-bit float
/// (colour not multiplied by alpha).
struct PF_Pixel {
    A_u_char alpha, red, green, blue;
};
struct PF_Pixel16 {
    A_u_short alpha, red, green, blue;
};
struct PF_PixelFloat {
    A_FpShort alpha, red, green, blue;
};
static_assert(sizeof(PF_Pixel) == 4 && sizeof(PF_Pixel16) == 8 && sizeof(PF_PixelFloat) == 16);
static_assert(offsetof(PF_PixelFloat, alpha) == 0 && offsetof(PF_PixelFloat, blue) == 12);

/// A pixel world: rows of pixels owned by the host. Depth follows from world_flags.
struct PF_LayerDef {
    void* data;
    A_long rowbytes;
    A_long width;
    A_long height;
    PF_UnionableRect extent_hint;
    A_long world_flags;
    PF_RationalScale pix_aspect_ratio;
    A_long origin_x;
    A_long origin_y;
    A_long dephault;
};
using PF_EffectWorld = PF_LayerDef;

enum : A_long {
    PF_WorldFlag_DEEP = 1L << 0,
    PF_WorldFlag_WRITEABLE = 1L << 1,
};

/// Parameter types.
using PF_ParamType = A_long;
enum : PF_ParamType {
    PF_Param_RESERVED = -1,
    PF_Param_LAYER = 0,
    PF_Param_SLIDER,
    PF_Param_FIX_SLIDER,
    PF_Param_ANGLE,
    PF_Param_CHECKBOX,
    PF_Param_COLOR,
    PF_Param_POINT,
    PF_Param_POPUP,
    PF_Param_CUSTOM,
    PF_Param_NO_DATA,
    PF_Param_FLOAT_SLIDER,
    PF_Param_ARBITRARY_DATA,
    PF_Param_PATH,
    PF_Param_GROUP_START,
    PF_Param_GROUP_END,
    PF_Param_BUTTON,
    PF_Param_POINT_3D,
};

using PF_ArbitraryH = PF_Handle;

/// UI flags of a parameter definition (ui_flags).
using PF_ParamUIFlags = A_long;
enum : PF_ParamUIFlags {
    PF_PUI_NONE = 0,
    PF_PUI_TOPIC = 1L << 0,
    PF_PUI_CONTROL = 1L << 1,
    PF_PUI_STD_CONTROL_ONLY = 1L << 2,
    PF_PUI_NO_ECW_UI = 1L << 3,
    PF_PUI_ECW_SEPARATOR = 1L << 4,
    PF_PUI_DISABLED = 1L << 5,
    PF_PUI_DONT_ERASE_TOPIC = 1L << 6,
    PF_PUI_DONT_ERASE_CONTROL = 1L << 7,
    PF_PUI_RADIO_BUTTON = 1L << 8,
    PF_PUI_INVISIBLE = 1L << 9,
};

/// Parameter flags of a definition (flags).
using PF_ParamFlags = A_long;
enum : PF_ParamFlags {
    PF_ParamFlag_NONE = 0,
    PF_ParamFlag_CANNOT_TIME_VARY = 1L << 1,
    PF_ParamFlag_CANNOT_INTERP = 1L << 2,
    PF_ParamFlag_COLLAPSE_TWIRLY = 1L << 5,
    PF_ParamFlag_SUPERVISE = 1L << 6,
    PF_ParamFlag_START_COLLAPSED = PF_ParamFlag_COLLAPSE_TWIRLY,
    PF_ParamFlag_EXCLUDE_FROM_HAVE_INPUTS_CHANGED = 1L << 11,
};

/// Default of a layer parameter: no layer chosen.
constexpr A_long PF_LayerDefault_NONE = 0;
constexpr A_long PF_LayerDefault_MYSELF = -1;
/// display_flags of a float slider shown as a percentage.
constexpr A_short PF_ValueDisplayFlag_PERCENT = 1;

struct PF_ValueDef {
    A_long value;
};
struct PF_SliderDef {
    A_long value;
    A_long valid_min, valid_max, slider_min, slider_max, dephault;
};
struct PF_FloatSliderDef {
    A_FpLong value;
    A_FpLong valid_min, valid_max, slider_min, slider_max, dephault;
    A_short precision;
    A_short display_flags;
    A_FpLong phase;
    A_FpShort curve_tolerance;
    A_long fs_flags;
    A_FpLong exponent;
};
struct PF_CheckBoxDef {
    A_long value;
    A_long dephault;
    union {
        const A_char* nameptr;
    } u;
};
struct PF_ColorDef {
    PF_Pixel value;
    PF_Pixel dephault;
};
struct PF_PopupDef {
    A_long value;
    A_short num_choices;
    A_short dephault;
    union {
        const A_char* namesptr;
    } u;
};
struct PF_ButtonDef {
    A_long value;
    union {
        const A_char* namesptr;
    } u;
};
struct PF_ArbitraryDef {
    A_short id;
    A_short pad;
    PF_ArbitraryH dephault;
    PF_ArbitraryH value;
    void* refconPV;
};

union PF_ParamDefUnion {
    PF_LayerDef ld;
    PF_ValueDef sd;
    PF_SliderDef slider_d;
    PF_FloatSliderDef fs_d;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PopupDef pd;
    PF_ButtonDef button_d;
    PF_ArbitraryDef arb_d;
};

/// One parameter as the host hands it in the params array (index 0 is the input layer).
struct PF_ParamDef {
    A_long uu_id;
    A_long ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamType param_type;
    A_char name[PF_MAX_PARAM_NAME_LEN + 1];
    A_long flags;
    PF_ParamDefUnion u;
};

/// Custom-UI events.
using PF_EventType = A_long;
enum : PF_EventType {
    PF_Event_NEW_CONTEXT = 0,
    PF_Event_ACTIVATE,
    PF_Event_DO_CLICK,
    PF_Event_DRAG,
    PF_Event_DRAW,
    PF_Event_DEACTIVATE,
    PF_Event_CLOSE_CONTEXT,
    PF_Event_IDLE,
    PF_Event_ADJUST_CURSOR,
    PF_Event_KEYDOWN,
    PF_Event_MOUSE_EXITED,
};

using PF_WindowType = A_long;
enum : PF_WindowType {
    PF_Window_NONE = -1,
    PF_Window_COMP = 0,
    PF_Window_LAYER,
    PF_Window_EFFECT,
};

/// Slots the effect keeps per host context; the host leaves them alone from new context to close.
constexpr int PF_CONTEXT_PLUGIN_STATE_SLOTS = 4;

struct PF_Context {
    A_u_long magic;
    PF_WindowType w_type;
    A_long reserved_flt;
    void* reserved_drawref;
    void* plugin_state[PF_CONTEXT_PLUGIN_STATE_SLOTS];
};

/// Where in a parameter's row of the effect controls an event happened.
using PF_EffectArea = A_long;
enum : PF_EffectArea {
    PF_EA_NONE = 0,
    PF_EA_PARAM_TITLE = 1,
    PF_EA_CONTROL = 2,
};

struct PF_EffectWindowInfo {
    PF_ParamIndex index;
    PF_EffectArea area;
    PF_Rect current_frame;
    PF_Rect param_title_frame;
    A_long horiz_offset;
};

/// The extra record of PF_Cmd_USER_CHANGED_PARAM: the position of the parameter that changed.
struct PF_UserChangedParamExtra {
    PF_ParamIndex param_index;
};

/// The extra record of PF_Cmd_EVENT. The event-specific part (clicks, keys, drawing) is read by the UI.
struct PF_EventExtra {
    PF_ContextH contextH;
    PF_EventType e_type;
    PF_EventUnion u;
    PF_EffectWindowInfo effect_win;
    PF_EventCallbacks* cb;
    A_long evt_in_flags;
    A_long evt_out_flags;
};

/// Arbitrary-data callbacks (the which_function of PF_ArbParamsExtra).
using PF_FunctionSelector = A_long;
enum : PF_FunctionSelector {
    PF_Arbitrary_NEW_FUNC = 0,
    PF_Arbitrary_DISPOSE_FUNC,
    PF_Arbitrary_COPY_FUNC,
    PF_Arbitrary_FLAT_SIZE_FUNC,
    PF_Arbitrary_FLATTEN_FUNC,
    PF_Arbitrary_UNFLATTEN_FUNC,
    PF_Arbitrary_INTERP_FUNC,
    PF_Arbitrary_COMPARE_FUNC,
    PF_Arbitrary_PRINT_SIZE_FUNC,
    PF_Arbitrary_PRINT_FUNC,
    PF_Arbitrary_SCAN_FUNC,
};

/// The extra record of PF_Cmd_ARBITRARY_CALLBACK. Every member of the union begins with the
/// refconPV registered with the parameter.
struct PF_ArbParamsExtra {
    PF_FunctionSelector which_function;
    A_short id;
    A_short padding;
    union {
        struct {
            void* refconPV;
            PF_ArbitraryH* arbPH;
        } new_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
        } dispose_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH src_arbH;
            PF_ArbitraryH* dst_arbPH;
        } copy_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            A_u_long* flat_data_sizePLu;
        } flat_size_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            A_u_long buf_sizeLu;
            void* flat_dataPV;
        } flatten_func_params;
        struct {
            void* refconPV;
            A_u_long buf_sizeLu;
            const void* flat_dataPV;
            PF_ArbitraryH* arbPH;
        } unflatten_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH left_arbH;
            PF_ArbitraryH right_arbH;
            A_FpLong tF;
            PF_ArbitraryH* interpPH;
        } interp_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH a_arbH;
            PF_ArbitraryH b_arbH;
            A_long* compareP;
        } compare_func_params;
        struct {
            void* refconPV;
            A_long print_flags;
            PF_ArbitraryH arbH;
            A_u_long* print_sizePLu;
        } print_size_func_params;
        struct {
            void* refconPV;
            A_long print_flags;
            PF_ArbitraryH arbH;
            A_u_long print_sizeLu;
            A_char* print_bufferPC;
        } print_func_params;
        struct {
            void* refconPV;
            const A_char* bufPC;
            A_u_long bytes_to_scanLu;
            PF_ArbitraryH* arbPH;
        } scan_func_params;
    } u;
};

/// The one function a host calls in an effect plug-in.
using PF_EntryPointFunc = PF_Err (*)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                     PF_ParamDef* params[], PF_LayerDef* output, void* extra);
constexpr const char* kPF_EntryPointName = "EntryPointFunc";
