// General plug-in suites for rendering: iteration on the host's worker threads, host worlds, render
// options and rendering of project items. Records list their functions in slot order.
#pragma once

#include "ae/AE_GeneralPlug.h"

struct AEGP_OpaqueWorld;
struct AEGP_OpaqueRenderOptions;
struct AEGP_OpaqueFrameReceipt;
using AEGP_WorldH = AEGP_OpaqueWorld*;
using AEGP_RenderOptionsH = AEGP_OpaqueRenderOptions*;
using AEGP_FrameReceiptH = AEGP_OpaqueFrameReceipt*;

/// World types: the depth of a host world's pixels.
using AEGP_WorldType = A_long;
enum : AEGP_WorldType {
    AEGP_WorldType_NONE = 0,
    /// 8 bits per channel, PF_Pixel (4 bytes).
    AEGP_WorldType_8 = 1,
    /// 16 bits per channel, PF_Pixel16 (8 bytes), channels 0 to 32768.
    AEGP_WorldType_16 = 2,
    /// 32-bit float channels, PF_PixelFloat (16 bytes).
    AEGP_WorldType_32 = 3,
};

/// One call of a generic iteration: iteration i of count, run by worker thread_index.
using AEGP_IterateFunc = PF_Err (*)(void* refconPV, A_long thread_indexL, A_long i, A_long iterationsL);

struct AEGP_IterateSuite1 {
    static constexpr const char* kName = "AEGP Iterate Suite";
    static constexpr A_long kVersion = 1;
    /// The number of worker threads an iteration may use (thread indexes 0 to count - 1).
    PF_Err (*AEGP_GetNumThreads)(A_long* num_threadsPL);
    /// Calls fn_func once for every i in 0..iterationsL - 1, on up to the host's thread count at once,
    /// the calling thread taking part as thread index 0. Returns when all calls are done; the first error
    /// returned by a call stops the hand-out of further iterations and is returned.
    PF_Err (*AEGP_IterateGeneric)(A_long iterationsL, void* refconPV, AEGP_IterateFunc fn_func);
};

/// Host worlds: pixel memory owned by the host, addressed through a PF_EffectWorld record.
struct AEGP_WorldSuite3 {
    static constexpr const char* kName = "AEGP World Suite";
    static constexpr A_long kVersion = 3;
    PF_Err (*AEGP_New)(AEGP_PluginID plugin_id, AEGP_WorldType type, A_long widthL, A_long heightL,
                       AEGP_WorldH* worldPH);
    PF_Err (*AEGP_Dispose)(AEGP_WorldH worldH);
    PF_Err (*AEGP_GetType)(AEGP_WorldH worldH, AEGP_WorldType* typeP);
    PF_Err (*AEGP_GetSize)(AEGP_WorldH worldH, A_long* widthPL, A_long* heightPL);
    PF_Err (*AEGP_GetRowBytes)(AEGP_WorldH worldH, A_u_long* row_bytesPL);
    PF_Err (*AEGP_GetBaseAddr8)(AEGP_WorldH worldH, PF_Pixel** base_addrP);
    PF_Err (*AEGP_GetBaseAddr16)(AEGP_WorldH worldH, PF_Pixel16** base_addrP);
    PF_Err (*AEGP_GetBaseAddr32)(AEGP_WorldH worldH, PF_PixelFloat** base_addrP);
    /// Fills the record so that it addresses the world's pixels (origin 0, 0, pixel aspect 1/1).
    PF_Err (*AEGP_FillOutPFEffectWorld)(AEGP_WorldH worldH, PF_EffectWorld* pf_worldP);
};

/// Version 2 has the same slots.
struct AEGP_WorldSuite2 : AEGP_WorldSuite3 {
    static constexpr A_long kVersion = 2;
};

struct AEGP_RenderOptionsSuite3 {
    static constexpr const char* kName = "AEGP Render Options Suite";
    static constexpr A_long kVersion = 3;
    PF_Err (*AEGP_NewFromItem)(AEGP_PluginID plugin_id, AEGP_ItemH itemH, AEGP_RenderOptionsH* optionsPH);
    PF_Err (*AEGP_Dispose)(AEGP_RenderOptionsH optionsH);
    PF_Err (*AEGP_SetWorldType)(AEGP_RenderOptionsH optionsH, AEGP_WorldType type);
    PF_Err (*AEGP_SetDownsampleFactor)(AEGP_RenderOptionsH optionsH, A_short x, A_short y);
    PF_Err (*AEGP_SetTime)(AEGP_RenderOptionsH optionsH, A_Time time);
};

/// Optional cancel check of a render: sets *cancelPB to stop it.
using AEGP_RenderCancelFunc = PF_Err (*)(void* refcon, A_Boolean* cancelPB);

struct AEGP_RenderSuite2 {
    static constexpr const char* kName = "AEGP Render Suite";
    static constexpr A_long kVersion = 2;
    PF_Err (*AEGP_RenderAndCheckoutFrame)(AEGP_RenderOptionsH optionsH, AEGP_RenderCancelFunc cancel_function,
                                          void* cancel_refcon, AEGP_FrameReceiptH* receiptPH);
    PF_Err (*AEGP_CheckinFrame)(AEGP_FrameReceiptH receiptH);
    /// The frame's world; it belongs to the receipt and lives until the frame is checked in.
    PF_Err (*AEGP_GetReceiptWorld)(AEGP_FrameReceiptH receiptH, AEGP_WorldH* worldPH);
};
