// Renders another project item at a time into a host world and holds that frame until Release. Fill in
// the basic suite, down-sample, world type, time and item, then GrabItemBuffer; read `hostImage` while
// `world` is set. The destructor releases a frame still held. One thread uses a grab at a time.
#pragma once

#include "ae/AEGP_RenderSuites.h"

struct ItemBufferGrab {
    SPBasicSuite* basicSuite = nullptr;
    A_long downsampleX = 1;  ///< handed to the host as 16 bits
    A_long downsampleY = 1;
    AEGP_WorldType worldType = AEGP_WorldType_32;
    A_Time time{0, 1};
    AEGP_ItemH item = nullptr;
    PF_LayerDef hostImage{};
    AEGP_WorldH world = nullptr;
    AEGP_FrameReceiptH receipt = nullptr;

    ItemBufferGrab() = default;
    ItemBufferGrab(const ItemBufferGrab&) = delete;
    ItemBufferGrab& operator=(const ItemBufferGrab&) = delete;
    ~ItemBufferGrab() { Release(); }

    /// Renders the item and fills hostImage; the render options never outlive the call. Returns 0 or the
    /// first host error (then no world is held), 516 when a suite is missing.
    PF_Err GrabItemBuffer();
    /// Checks a held frame in; 0 when none is held.
    PF_Err Release() noexcept;
};
