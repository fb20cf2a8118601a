// "PF AE Channel Suite" 1: the auxiliary channels a layer carries besides its colour (an unclamped-colour
// or object-ID channel of a 3D render). A channel is looked up on a layer parameter of the calling effect
// (0: its input) by its four-character type, then checked out at a time as one chunk of pixels.
#pragma once

#include "ae/AE_Effect.h"

/// Four characters, the first in the highest byte.
using PF_ChannelType = A_long;
enum : PF_ChannelType {
    PF_ChannelType_UNCLAMPED_COLOR = 0x554E4350,  // 'UNCP'
    PF_ChannelType_OBJECT_ID = 0x4F424944,        // 'OBID'
    PF_ChannelType_NONE = 0x4E4F4E45,             // 'NONE'
};

/// The element type of a channel's pixels.
using PF_ChannelDataType = A_long;
enum : PF_ChannelDataType {
    PF_ChannelDataType_FLOAT = 1,  ///< four floats a pixel: alpha, red, green, blue (PF_PixelFloat)
};

/// A channel found on a layer; opaque to the effect.
struct PF_ChannelRef {
    A_intptr_t opaque[4];
};

struct PF_ChannelDesc {
    PF_ChannelType channel_type;
    PF_ChannelDataType data_type;
    A_long dimension;  ///< elements a pixel
};

/// The pixels of a checked-out channel, owned by the host until checked in.
struct PF_ChannelChunk {
    PF_ChannelRef channel_ref;
    A_long width;
    A_long height;
    A_long dimension;
    A_long row_bytes;
    PF_ChannelDataType data_type;
    void* data;
};

struct PF_ChannelSuite1 {
    static constexpr const char* kName = "PF AE Channel Suite";
    static constexpr A_long kVersion = 1;
    /// The number of auxiliary channels of the layer of a parameter (0: the input).
    PF_Err (*PF_GetLayerChannelCount)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, A_long* countP);
    /// The channel of a type on the layer of a parameter; found is 0 when the layer has none.
    PF_Err (*PF_GetLayerChannelTypedRefAndDesc)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                                PF_ChannelType type, PF_Boolean* foundP, PF_ChannelRef* refP,
                                                PF_ChannelDesc* descP);
    /// The channel's pixels at a time (in the effect layer's time), as data_type.
    PF_Err (*PF_CheckoutLayerChannel)(PF_ProgPtr effect_ref, const PF_ChannelRef* ref, A_long what_time,
                                      A_long duration, A_u_long time_scale, PF_ChannelDataType data_type,
                                      PF_ChannelChunk* chunkP);
    PF_Err (*PF_CheckinLayerChannel)(PF_ProgPtr effect_ref, const PF_ChannelRef* ref,
                                     PF_ChannelChunk* chunkP);
};
