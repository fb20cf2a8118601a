// The pass layers of a render: where the UV pass ("Glimmet Pass"), the ID pass ("Glimmet ID") and the live
// layer ("Live Glimmet Layer") come from (the effect's own input, a layer checked out through the
// smart-render pair, a layer's source item rendered at float, or an auxiliary channel of the layer),
// fetching them as float worlds of the output's size with their black pixels keyed out, and giving back
// everything fetched.
#pragma once

#include <cstdint>
#include <memory>

#include "ae/AE_ChannelSuite.h"
#include "ae/AE_Effect.h"
#include "ae/AE_GeneralPlug.h"
#include "ae/AE_SmartRender.h"
#include "foundation/ItemBufferGrab.h"

struct KeyInfo;

/// The order of the three pass records.
enum TavrinPassKind : int { kTavrinUVPass = 0, kTavrinIDPass = 1, kTavrinLiveLayer = 2 };

/// Where one pass comes from in one render call, and what was fetched for it.
struct TavrinPassSourceInfo {
    uint8_t used = 0;
    uint8_t defaultToOwnLayer = 1;  ///< an empty layer parameter means the effect's own layer
    uint8_t byCheckout = 0;
    uint8_t byChannel = 0;
    uint8_t byItemRender = 0;
    uint8_t ownLayer = 0;
    uint8_t floatRender = 0;
    uint8_t fetched = 0;      ///< something was asked of the host and must be given back
    uint8_t complete = 0;     ///< the last fetch finished without error
    int32_t paramIndex = -1;  ///< 106, 107, 108; 0 for the effect's own layer
    int32_t checkoutId = 0;   ///< 2000, 3000, 4000 (plus onion index + 1 at an onion frame)
    PF_ChannelType channelType = 0;
    PF_ChannelRef channelRef{};
    PF_ChannelChunk channelChunk{};
    AEGP_ItemH sourceItem = nullptr;
    AEGP_LayerH layer = nullptr;  ///< the chosen layer; null for the effect's own
    std::unique_ptr<ItemBufferGrab> itemRender;
    PF_LayerDef converted{};
    AEGP_WorldH convertedWorld = nullptr;
    A_long timeValue = 0;
    A_long timeStep = 0;
    A_u_long timeScale = 1;
    A_long downsampleX = 1;
    A_long downsampleY = 1;
    // What is held besides the item render and the converted world.
    bool pixelsCheckedOut = false;
    bool channelCheckedOut = false;
};

/// One render call's pass records.
struct TavrinInputsQueryInfo {
    /// The records in their state before SortTavrinInputs: all unused, checkout identifiers 2000, 3000,
    /// 4000. bitsPerPixel is the request's bits per channel x 4 (128 for float).
    TavrinInputsQueryInfo(PF_InData* in, PF_OutData* out, int32_t bitsPerPixel);

    PF_InData* in_data;
    PF_OutData* out_data;
    bool channelSuite = false;  ///< the host serves the channel suite
    int32_t outputBitsPerPixel;
    int32_t downsampleX = 0;  ///< 0: the host's
    int32_t downsampleY = 0;
    TavrinPassSourceInfo sources[3];
};

/// Decides for the three passes whether and how they are fetched. Without the host's channel suite the
/// passes are still fetched (by checkout or item render), so a UV pass is never the 8-bit input read as
/// float.
void SortTavrinInputs(TavrinInputsQueryInfo& query);

/// The facts of the effect's own layer that decide a pass.
struct TavrinOwnLayer {
    AEGP_EffectRefH effect = nullptr;
    AEGP_LayerIDVal layerId = 0;
    AEGP_ItemH sourceItem = nullptr;
    AEGP_CompH comp = nullptr;
};

/// Whether "Glimmet Pass" names a layer (false when the host cannot tell).
bool GlimmetPassChosen(PF_InData* in_data);

/// The decision for one pass from its layer parameter.
void TavrinInputQuery(TavrinInputsQueryInfo& query, TavrinPassSourceInfo& source, const TavrinOwnLayer& own,
                      int32_t paramIndex, PF_ChannelType channelType);

/// Fetches one pass at the source's time into *result (left as the caller set it when the pass is
/// unused): a float world of the output's size, black and non-finite pixels keyed out. input is the
/// effect's own input world for the UV pass, null for the others. On an error the request is marked
/// render-incomplete; what was fetched waits for DisposeTavrinInput.
PF_Err GetTavrinInput(KeyInfo& key, TavrinInputsQueryInfo& query, PF_LayerDef* input, PF_LayerDef** result,
                      TavrinPassSourceInfo& source);

/// Gives back everything GetTavrinInput obtained, on every path (also after a failed fetch).
PF_Err DisposeTavrinInput(KeyInfo& key, TavrinInputsQueryInfo& query, TavrinPassSourceInfo& source);

/// Places src into dst by their origins (src's corner at src origin - dst origin), in front, at full
/// opacity; both of one depth. Nothing is transferred when src lies wholly outside dst.
PF_Err CompositeWithBufferOffset(PF_InData* in_data, PF_EffectWorld& src, PF_EffectWorld& dst);

/// The three passes of one frame of a render, given back when this ends.
class TavrinPassInputs {
  public:
    TavrinPassInputs(PF_InData* in, PF_OutData* out, int32_t bitsPerPixel) : m_query(in, out, bitsPerPixel) {}
    ~TavrinPassInputs();
    TavrinPassInputs(const TavrinPassInputs&) = delete;
    TavrinPassInputs& operator=(const TavrinPassInputs&) = delete;

    TavrinInputsQueryInfo& Query() { return m_query; }
    void Sort() { SortTavrinInputs(m_query); }
    /// Fetches the used passes at a time into the request's pass worlds (the UV pass from input), each
    /// checkout identifier raised by idOffset (the onion frame's index + 1, 0 at the current frame).
    /// What an earlier Fetch got is given back first.
    PF_Err Fetch(KeyInfo& key, PF_LayerDef* input, const A_Time& time, A_long timeStep, int32_t idOffset);
    PF_Err DisposeAll(KeyInfo& key);
    /// Whether the request's UV pass is a float world this fetched.
    bool UVPassIsFloat(const KeyInfo& key) const;

  private:
    TavrinInputsQueryInfo m_query;
    KeyInfo* m_key = nullptr;
};
