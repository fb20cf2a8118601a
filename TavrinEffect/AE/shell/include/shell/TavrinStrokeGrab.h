// The effect side of a stroke: each conversion folds the newest stamps into the stroke grid; the final one
// (the stroke closed) merges the stroke into a new frame-paint entity named by a keyframe at the frame
// where the stroke started, copies the fill of that frame, and stores the new paint.
#pragma once

#include <cstdint>

#include "ae/AE_Effect.h"
#include "ae/AE_GeneralPlug.h"
#include "brush/StrokeKeptCause.h"

struct KeyInfo;
struct TavrinStrokeRenderData;
class StrokeRasterizationHandler;
class TavrinRenderData;

namespace tavrin {

/// What the final conversion writes into the host's return message when the host renders at an adaptive
/// resolution.
inline constexpr const char* kAdaptiveResolutionWarning =
    "Please turn off Adaptive Resolution for Daubrix to work properly!";

/// What the final conversion writes into the host's return message when the paint the stroke's frame names
/// cannot be read: the stroke is not kept, since it would replace that paint with its own alone.
inline constexpr const char* kUnreadablePaintMessage =
    "Daubrix:\nThe stroke was not kept: the paint of its frame could not be read (its data file is missing "
    "or damaged).";

/// What the glue of a whole frame writes into the host's return message when what it glued could not be
/// stored (the causes a stroke is kept for): nothing is kept for another try, and the frame stays as it was.
inline constexpr const char* kGlueNotStoredMessage =
    "Daubrix:\nNothing was glued: the host stopped the glue, or the paint of the frame could not be read "
    "or had no memory. The frame stays as it was.";

/// What the final conversion of a clone stroke writes into the host's return message when its source holds
/// nothing to clone.
inline constexpr const char* kCloneSourceTransparentMessage =
    "Daubrix:\nThe clone stroke painted nothing: its source is transparent. With \"Paint on Transparent\" "
    "on, the composition holds only the paint.";

/// What the caller read for this conversion.
struct StrokeGrabValues {
    int32_t paintMode = 1;  ///< -1 or 2 "Full Render", 1 "Fast Preview"
    int32_t drawMode = 1;   ///< 1 Frame, 2 Glue, 3 Glimmet
    int32_t drawOperation = 1;
    float flow = 1, opacity = 1, alpha = 1;  ///< 0..1
    int32_t brushKind = 1;
};

/// The grab flags of one conversion.
struct StrokeGrabFlags {
    bool frameGrab = false;
    bool glueDraw = false;
    bool glimmetGrab = false;
    bool Any() const { return frameGrab || glueDraw || glimmetGrab; }
};

/// Flags by draw mode and operation: the frame grab and the glimmet grab only on the final conversion;
/// none when flow, opacity or alpha is 0 (glue draw paints with all three at 1).
StrokeGrabFlags StrokeGrabFlagsFor(const StrokeGrabValues& values, bool final);

/// Name of the host undo step of a stroke.
inline constexpr const char* kStrokeUndoStepName = "Daubrix Stroke";

/// Makes a new stroke one host undo step named kStrokeUndoStepName: a new identity written as the name of
/// the stroke-identifier parameter's stream, so that a host undo of the stroke brings the old name back
/// (GetCureUID). Returns the identity, 0 when the host refused.
uint64_t BrushStrokeSetCureUID(PF_InData* in_data, AEGP_EffectRefH effect);

/// Result of one conversion.
struct StrokeGrabResult {
    PF_Err err = PF_Err_NONE;
    bool final = false;
    bool keyframesWritten = false;
    uint64_t frameEntity = 0;          ///< the new frame-paint entity, 0 when none was made
    int32_t glimmetSamples = 0;        ///< glimmet samples the grab added
    uint64_t glimmetEntity = 0;        ///< the new glimmet paint entity, 0 when none was made
    const char* glimmetWhy = nullptr;  ///< why a glimmet grab made nothing (also the return message)
    /// The final conversion or the merge failed (err says how, keptCause why): nothing was keyed and the
    /// stroke memory still holds the stroke, for another final conversion of the same record.
    bool unstored = false;
    StrokeKeptCause keptCause = StrokeKeptCause::kNone;
};

/// Why the host's error stopped a stroke from being stored: the user's abort, memory, or another failure.
StrokeKeptCause KeptCauseOf(PF_Err err);

/// Marks the stroke of a final conversion kept: it could not be stored (`cause`, the host's `err`). Nothing
/// may then be keyed; the stroke memory keeps the stroke, the user reads why, and the record is stored
/// again (with its fixed tool and brush, each side only once) at the next press. The first cause marked
/// stands; a conversion of an open stroke is never kept.
void KeepStroke(StrokeGrabResult& result, StrokeKeptCause cause, PF_Err err);

/// The draw mode a conversion of the record uses: the one its first final conversion fixed, for a closed
/// stroke stored again; else the one the caller read.
int32_t StrokeDrawMode(const TavrinStrokeRenderData& record, const StrokeGrabValues& values, bool open);

/// HandleStroke: converts what the handler stamped into the render data's stroke grid; when the record is
/// no longer open and a grab is asked for, makes the new entities (CreateNewFrameWithOldFrameData), merges
/// the stroke into them and stores them. The stroke lands at the record's start time. When the frame's
/// paint cannot be read the stroke is converted but no entity or keyframe is made.
StrokeGrabResult HandleStroke(KeyInfo& key, StrokeRasterizationHandler& handler,
                              TavrinStrokeRenderData& record, StrokeGrabValues values);

/// HandleFinalGrab: the call context takes the handler; without a record only the monitor's stroke flag
/// is cleared (nothing to convert). The final grab of a stroke in the Glue and Glimmet modes renders the
/// pass layers at the stroke's start into the call context around HandleStroke.
StrokeGrabResult HandleFinalGrab(KeyInfo& key, StrokeRasterizationHandler& handler,
                                 TavrinStrokeRenderData* record, const StrokeGrabValues& values);

/// Glues the current frame into glimmet paint, as a final glue draw without a stroke: the frame's paint
/// (or, for the live layer, every pixel of the video frame) over the pass layers. When glimmet paint was
/// made the frame's paint keyframe becomes empty (its paint is now glimmet paint); the fill stays. A glue
/// that could not be stored changes nothing and says so (kGlueNotStoredMessage); `err` says how.
StrokeGrabResult GlueWholeFrame(KeyInfo& key, bool liveLayer);

/// What a conversion asks of the host afterwards.
struct StrokeRenderRequest {
    bool forceRender = false;  ///< render the layer again
    bool redrawNow = false;    ///< redraw the window now (the live preview)
};

/// Counts the conversion for the previews (under the render data's step mutex): "Full Render" (-1, 2)
/// re-renders every conversion; "Fast Preview" (1) only the final one and redraws the preview meanwhile;
/// a conversion that asks for no render resets the count. A render clears renderedWhilePending's wait.
StrokeRenderRequest CountStrokeConversion(TavrinRenderData& renderData, int32_t paintMode, bool strokeOpen);

/// The live preview's look at the counted conversions (under the step mutex): true when a render has run
/// since them, which then shows the stroke, so the count and the flag are cleared (the render has caught
/// up). `conversionCount` is the count as it stood.
bool TakeRenderCaughtUp(TavrinRenderData& renderData, int32_t& conversionCount);

}  // namespace tavrin
