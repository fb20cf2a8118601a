// The bucket fill of the effect: the frame paint rendered into an image of the layer, the region grown
// from the clicked point on it, and the region stored as a new fill entity keyed at the current time
// (one undo step with the caller's group). The preview marks the same region into an image.
#pragma once

#include <cstdint>
#include <memory>

#include "ae/AEGP_RenderSuites.h"
#include "ae/AE_Effect.h"

struct KeyInfo;
class OX_HostImageBuffer;

namespace tavrin {

/// What a fill reads of the brush: "Fill Tolerance" / 100 and the fill colour (straight red, green, blue,
/// and the brush alpha x "Opacity" / 100).
struct BucketFillValues {
    float tolerance = 0;
    float color[4]{};
};

/// What the composition window's fill writes into the host's return message when the fill's memory cannot
/// be had: nothing was filled nor keyed.
inline constexpr const char* kFillOutOfMemoryMessage =
    "Daubrix:\nThe fill was not made: there is not enough memory for it.";

struct BucketFillResult {
    PF_Err err = PF_Err_NONE;
    bool filled = false;            ///< a new fill entity was keyed
    bool erased = false;            ///< the click removed a fill of the same colour
    uint64_t fillEntity = 0;        ///< the new fill entity
    uint64_t framePaintEntity = 0;  ///< a new frame-paint copy, made only when the fill cleared its coverage
    int32_t newSamples = 0;         ///< samples added to the fill
};

/// The fill at layer pixel (x, y) of the request's current time. `source` is the layer's image of that
/// time (the fill source) or null to fill on the paint alone; a source of another size than the layer is
/// refused (PF_Err_BAD_CALLBACK_PARAM). A point outside the layer does nothing. Stored paint is never
/// edited: the fill and, when needed, the frame paint are new entities copied from the current ones.
BucketFillResult HandleFill(KeyInfo& key, int32_t x, int32_t y, const OX_HostImageBuffer* source,
                            const BucketFillValues& values);

/// Marks into `output` the region a fill at (x, y) would cover, grown on `frameImage` (the rendered frame:
/// the fill source or the paint alone). Both images must have the layer's size and one depth; otherwise,
/// or outside the layer, nothing is drawn and false is returned.
bool HandleFillPreview(KeyInfo& key, int32_t x, int32_t y, const OX_HostImageBuffer& frameImage,
                       OX_HostImageBuffer& output, const BucketFillValues& values);

/// The current frame's frame paint rendered over `source` (or over nothing) into a new image of the
/// layer's size at the source's depth (`depthWithoutSource` without one): the image a fill grows on. Null
/// when it cannot be made or rendered.
std::unique_ptr<OX_HostImageBuffer> RenderFillFrame(KeyInfo& key, const OX_HostImageBuffer* source,
                                                    AEGP_WorldType depthWithoutSource);

/// Renders the current frame's frame paint into `output` (over `input` when keepInput is set) at the
/// request's depth code.
PF_Err RenderFullTavrinFrame(KeyInfo& key, PF_LayerDef* input, PF_LayerDef* output, bool keepInput);

}  // namespace tavrin
