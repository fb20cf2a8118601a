// The onion skin of the smart render: the onion settings read at the current time, the cache of composed
// past, current and future images that the instance's render data keeps, and the render that fills and
// composes them into the output.
#pragma once

#include <memory>
#include <mutex>

#include "OnionSkin.h"
#include "ae/AE_Effect.h"
#include "ae/AE_SmartRender.h"

struct KeyInfo;
class TavrinRenderData;
class OX_HostImageBuffer;
class TavrinPassInputs;

/// The composed onion images of one instance and the records they were made from. One onion render of
/// the instance runs at a time (the images are shared by its renders).
struct OnionCacheState {
    OnionCacheState();
    ~OnionCacheState();
    OnionCacheState(const OnionCacheState&) = delete;
    OnionCacheState& operator=(const OnionCacheState&) = delete;

    std::mutex mutex;
    tavrin::OnionCacheRecords records;
    std::unique_ptr<OX_HostImageBuffer> images[3];  ///< past, current, future
    bool valid[3]{};
    bool aborted[3]{};  ///< the last pass over the image did not finish
};

/// Reads the onion-skin parameters at the call's current time and builds the onion frames.
PF_Err GetOnionState(PF_InData* in_data, tavrin::TavrinOnionState& state);

/// What the onion render needs besides the request.
struct OnionRenderInputs {
    PF_InData* in_data = nullptr;
    PF_SmartRenderExtra* extra = nullptr;
    PF_EffectWorld* input = nullptr;  ///< the unpainted input at the current time (the request's background)
    bool sourceNeeded = false;        ///< onion frames render over their own input
    bool glimmetShown = false;        ///< the request renders glimmet paint
    /// The pass layers, fetched again at each onion frame's time; null when they are not in use.
    TavrinPassInputs* passes = nullptr;
};

/// Renders the current frame with its onion frames into the request's output: checks the cache, renders
/// each onion frame whose side image is not valid into it, tints rebuilt side images, renders the current
/// frame when its image is not valid, and composes past, future and current images by the state's order.
/// A failed or aborted pass leaves the images it touched marked for rebuilding. Returns 0, 517 or a host
/// error.
PF_Err RenderWithOnionSkin(const OnionRenderInputs& inputs, KeyInfo& key, TavrinRenderData& renderData,
                           tavrin::TavrinOnionState& state);
