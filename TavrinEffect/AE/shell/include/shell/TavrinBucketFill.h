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

// What the composition window's fill writes into the host's return message when it fails, one text per
// cause. Nothing was filled nor keyed, except where the text says so.

/// The fill's memory cannot be had.
inline constexpr const char* kFillOutOfMemoryMessage =
    "Daubrix:\nThe fill was not made: there is not enough memory for it.";
/// The frame paint the frame's keyframe names cannot be read: filling would wipe it.
inline constexpr const char* kFillOverUnreadablePaintMessage =
    "Daubrix:\nThe fill was not made: the paint of its frame could not be read (its data file is missing "
    "or damaged).";
/// The fill the frame's keyframe names cannot be read: filling would wipe it.
inline constexpr const char* kFillOverUnreadableFillMessage =
    "Daubrix:\nThe fill was not made: the fill of its frame could not be read (its data file is missing or "
    "damaged).";
/// The keyframes that name the frame's paint and fill could not be read: taking that for a frame without
/// paint would wipe it.
inline constexpr const char* kFillKeyframesUnreadableMessage =
    "Daubrix:\nThe fill was not made: the keyframes of its frame could not be read.";
/// The frame could not be rendered to find the region.
inline constexpr const char* kFillRenderFailedMessage =
    "Daubrix:\nThe fill was not made: its frame could not be rendered.";
/// The layer's image handed to the fill is not of the layer's size.
inline constexpr const char* kFillSourceSizeMessage =
    "Daubrix:\nThe fill was not made: the layer's image is not of the layer's size.";
/// The host did not take the fill's keyframe (nothing was made) or, after it, the paint keyframe of its
/// frame (the fill was made; the paint under it was left as it was).
inline constexpr const char* kFillKeyframeMessage =
    "Daubrix:\nThe fill could not be keyed: the host did not take a keyframe of its frame.";

struct BucketFillResult {
    PF_Err err = PF_Err_NONE;
    bool filled = false;            ///< a new fill entity was keyed
    bool erased = false;            ///< the click removed a fill of the same colour
    uint64_t fillEntity = 0;        ///< the new fill entity
    uint64_t framePaintEntity = 0;  ///< a new frame-paint copy, made only when the fill cleared its coverage
    int32_t newSamples = 0;         ///< samples added to the fill
    const char* why = nullptr;      ///< why the fill failed (a message above), null when it was made
};

/// The fill at layer pixel (x, y) of the request's current time. `source` is the layer's image of that
/// time (the fill source) or null to fill on the paint alone; a source of another size than the layer is
/// refused (PF_Err_BAD_CALLBACK_PARAM). A point outside the layer does nothing. Stored paint is never
/// edited: the fill and, when needed, the frame paint are new entities copied from the current ones, keyed
/// only once they are whole. A frame whose paint or fill cannot be read is refused and keeps its keyframes;
/// every failure says why in `why`.
BucketFillResult HandleFill(KeyInfo& key, int32_t x, int32_t y, const OX_HostImageBuffer* source,
                            const BucketFillValues& values);

/// Marks into `output` the region a fill at (x, y) would cover, grown on `frameImage` (the rendered frame:
/// the fill source or the paint alone). Both images must have the layer's size and one depth; otherwise,
/// or outside the layer, nothing is drawn and false is returned.
bool HandleFillPreview(KeyInfo& key, int32_t x, int32_t y, const OX_HostImageBuffer& frameImage,
                       OX_HostImageBuffer& output, const BucketFillValues& values);

/// The current frame's frame paint rendered over `source` (or over nothing) into a new image of the
/// layer's size at the source's depth (`depthWithoutSource` without one): the image a fill grows on. Null
/// when it cannot be made (`err`, when given, PF_Err_OUT_OF_MEMORY) or rendered (the render's error).
std::unique_ptr<OX_HostImageBuffer> RenderFillFrame(KeyInfo& key, const OX_HostImageBuffer* source,
                                                    AEGP_WorldType depthWithoutSource, PF_Err* err = nullptr);

/// Renders the current frame's frame paint into `output` (over `input` when keepInput is set) at the
/// request's depth code.
PF_Err RenderFullTavrinFrame(KeyInfo& key, PF_LayerDef* input, PF_LayerDef* output, bool keepInput);

}  // namespace tavrin
