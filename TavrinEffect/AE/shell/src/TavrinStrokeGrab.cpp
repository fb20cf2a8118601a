#include "shell/TavrinStrokeGrab.h"

#include <algorithm>
#include <mutex>

#include "FramePaintGrab.h"
#include "FramePaintGridSetup.h"
#include "ParamPositions.h"
#include "StrokeConversionHolder.h"
#include "TavrinStrokeTargets.h"
#include "TavrinSuiteHandler.h"
#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_UtilitySuite.h"
#include "brush/StrokeRasterizationHandler.h"
#include "brush/Tavrin_brush_values.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "foundation/OXLD_Utilities.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinGlimmetGrab.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinStreamAccess.h"
#include "shell/TavrinStrokeFrames.h"
#include "shell/Tavrin_session_queries.h"

namespace tavrin {

uint64_t BrushStrokeSetCureUID(PF_InData* in_data, AEGP_EffectRefH effect) {
    const uint64_t identity = OX_GenerateUID64();
    PF_Err err = PF_Err_NONE;
    try {
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        const auto& utility = suites.Get<AEGP_UtilitySuite6>();
        if ((err = utility.AEGP_StartUndoGroup(kStrokeUndoStepName)) != PF_Err_NONE) return 0;
        const auto& streams = suites.Get<AEGP_StreamSuite7>();
        {
            ScopedParamStream stream(streams);
            err = stream.Open(effect, kParamStrokeIdentifier);
            char name[32] = {};
            OX_ConvertUID64ToString(identity, name);
            if (err == PF_Err_NONE)
                err = suites.Get<AEGP_DynamicStreamSuite5>().AEGP_SetStreamName(stream.Get(), name);
        }
        utility.AEGP_EndUndoGroup();
    } catch (int thrown) {
        err = thrown;
    }
    return err == PF_Err_NONE ? identity : 0;
}

StrokeGrabFlags StrokeGrabFlagsFor(const StrokeGrabValues& values, bool final) {
    StrokeGrabFlags flags;
    const int32_t op = values.drawOperation;
    if (values.drawMode == 1) flags.frameGrab = final;
    if (values.drawMode == 2 && op == kDrawOpDraw) flags.glueDraw = true;
    if ((values.drawMode == 2 && op >= kDrawOpDraw && op <= kDrawOpUnPaint) || values.drawMode == 3)
        flags.glimmetGrab = final;
    if (!flags.glueDraw && (values.flow == 0 || values.opacity == 0 || values.alpha == 0)) flags = {};
    return flags;
}

StrokeGrabResult HandleFinalGrab(KeyInfo& key, StrokeRasterizationHandler& handler,
                                 TavrinStrokeRenderData* record, const StrokeGrabValues& values) {
    key.strokeHandler = &handler;
    if (record == nullptr) {
        // Nothing to convert: only the monitor's stroke flag is cleared.
        if (key.in_data != nullptr)
            WithTavrinSuite(key.in_data->pica_basicP, [](const AEGP_TavrinSuite1& suite) {
                suite.StrokeInProgressSet(false, nullptr);
            });
        return {};
    }
    const StrokeRecordState state = ReadStrokeRecord(handler, *record);
    const int32_t drawMode = StrokeDrawMode(*record, values, state.open);
    if ((drawMode != 2 && drawMode != 3) || state.open) return HandleStroke(key, handler, *record, values);
    // The passes as they were where the stroke landed: at its start.
    GrabPassLayers passes;
    const PF_Err fetched = passes.Fetch(key, A_Time{state.startTimeValue, state.startTimeScale});
    StrokeGrabResult result = HandleStroke(key, handler, *record, values);
    if (result.err == PF_Err_NONE) result.err = fetched;
    return result;
}

StrokeGrabResult GlueWholeFrame(KeyInfo& key, bool liveLayer) {
    TavrinRenderData* renderData = RenderDataOf(key);
    if (renderData == nullptr || key.in_data == nullptr) return {};
    StrokeGlueRequest& request = GlueRequestOf(*renderData->strokeConversion);
    request.wholeFrame = 1;
    request.videoFrame = liveLayer ? 1 : 0;
    // An empty stroke at the current time: the glue passes take the whole frame.
    StrokeRasterizationHandler handler(1);
    TavrinStrokeRenderData record;
    record.startTimeValue = key.in_data->current_time;
    record.startTimeScale = key.in_data->time_scale;
    StrokeGrabValues values;
    values.paintMode = 2;
    values.drawMode = 2;
    values.drawOperation = kDrawOpDraw;
    const StrokeGrabResult result = HandleFinalGrab(key, handler, &record, values);
    request = {};
    // No press stores a glue of the frame again: what it converted goes, and the user is not told of a
    // stroke kept.
    if (result.unstored) {
        DisposeStrokeMemory(*renderData->strokeConversion);
        if (key.out_data != nullptr) WriteReturnMessage(key.in_data, key.out_data, kGlueNotStoredMessage);
    }
    ++*renderData->changeCounter;
    if (result.glimmetSamples > 0) {
        const A_Time now{key.in_data->current_time, static_cast<A_u_long>(key.in_data->time_scale)};
        SetEmptyFrameKeyframe(key.in_data, key.effect, now, kParamPaintKeyframes);
    }
    return result;
}

StrokeKeptCause KeptCauseOf(PF_Err err) {
    if (err == PF_Interrupt_CANCEL) return StrokeKeptCause::kHostStopped;
    if (err == PF_Err_OUT_OF_MEMORY) return StrokeKeptCause::kOutOfMemory;
    return StrokeKeptCause::kHostError;
}

void KeepStroke(StrokeGrabResult& result, StrokeKeptCause cause, PF_Err err) {
    if (!result.final || result.unstored) return;
    result.unstored = true;
    result.keptCause = cause;
    result.err = err;
}

int32_t StrokeDrawMode(const TavrinStrokeRenderData& record, const StrokeGrabValues& values, bool open) {
    return !open && record.storing.fixed ? record.storing.drawMode : values.drawMode;
}

StrokeRenderRequest CountStrokeConversion(TavrinRenderData& renderData, int32_t paintMode, bool strokeOpen) {
    StrokeRenderRequest request;
    bool counted = false;
    if (paintMode == -1 || paintMode == 2) {
        request.forceRender = counted = true;
    } else if (paintMode == 1) {
        counted = request.forceRender = !strokeOpen;
        request.redrawNow = true;
    }
    std::lock_guard<std::mutex> lock(renderData.stepMutex);
    renderData.renderedWhilePending = 0;
    renderData.pendingStrokeSteps = counted ? renderData.pendingStrokeSteps + 1 : 0;
    return request;
}

bool TakeRenderCaughtUp(TavrinRenderData& renderData, int32_t& conversionCount) {
    std::lock_guard<std::mutex> lock(renderData.stepMutex);
    conversionCount = renderData.pendingStrokeSteps;
    if (renderData.renderedWhilePending == 0) return false;
    renderData.renderedWhilePending = 0;
    renderData.pendingStrokeSteps = 0;
    return true;
}

namespace {

constexpr int kGridChunks = 16;

// A frame whose paint cannot be read refuses the stroke, saying why.
bool RefuseUnreadableFrame(KeyInfo& key) {
    if (key.out_data != nullptr) WriteReturnMessage(key.in_data, key.out_data, kUnreadablePaintMessage);
    return false;
}

// A copy the stroke's frame could not give: its keyframes could not be read (the stroke is kept), or the
// paint they name could not (the stroke is refused).
bool NoCopy(KeyInfo& key, PF_Err readError, StrokeGrabResult& result) {
    if (readError == PF_Err_NONE) return RefuseUnreadableFrame(key);
    KeepStroke(result, StrokeKeptCause::kKeyframesUnreadable, readError);
    return false;
}

// The grids of the frame's paint and fill; false, with the stroke kept, when their memory cannot be had.
bool SetupTargetGrids(StrokeTargets& targets, const RowPassDriver& rows, StrokeGrabResult& result) {
    FramePaintGridInfo& grid = targets.grid;
    grid.framePaintSamples = {targets.frame->samples, std::size_t(targets.frame->sampleCount)};
    bool made = FramePaintSetupGrid(targets.memory, grid, rows, kGridChunks) == 0;
    if (made && targets.fill != nullptr) {
        grid.fillSamples = {targets.fill->samples, std::size_t(targets.fill->sampleCount)};
        made = FrameFillSetupGrid(targets.memory, grid, rows, kGridChunks) == 0;
    }
    if (!made) KeepStroke(result, StrokeKeptCause::kGridOutOfMemory, PF_Err_OUT_OF_MEMORY);
    return made;
}

// The new entities of the stroke's frame, not keyed yet; false when the frame's paint cannot be read or
// its grids cannot be had. A glue draw takes the frame paint it glues out of a copy and leaves the fill as
// it is.
bool MakeTargets(KeyInfo& key, const A_Time& time, StrokeTargets& targets, const RowPassDriver& rows,
                 bool withFill, StrokeGrabResult& result) {
    PF_Err readError = PF_Err_NONE;
    targets.frame =
        static_cast<TavrinFramePaintData*>(CopyFrameForStroke(key, time, kParamPaintKeyframes, readError));
    if (targets.frame == nullptr) return NoCopy(key, readError, result);
    TavrinKeyframeValue fill;
    if (withFill)
        readError = ReadFrameKeyframeByTime(key.in_data, key.effect, time, kParamFillKeyframes, fill);
    if (readError != PF_Err_NONE) return NoCopy(key, readError, result);
    if (fill.entityUID != 0) {
        targets.fill =
            static_cast<TavrinFillPaintData*>(CopyFrameForStroke(key, time, kParamFillKeyframes, readError));
        if (targets.fill == nullptr) return NoCopy(key, readError, result);
    }
    return SetupTargetGrids(targets, rows, result);
}

// The merged entities are named by the frame's keyframes; a frame without a fill gets an empty fill
// keyframe unless the fill is left as it is (a glue draw). False when a keyframe cannot be written (the
// entities are then deleted).
bool KeyTargets(KeyInfo& key, const A_Time& time, StrokeTargets& targets, bool withFill) {
    // A keyframe that cannot be written deletes its entity.
    targets.frameKeyed = KeyStrokeFrame(key, time, targets.frame, kParamPaintKeyframes);
    if (!targets.frameKeyed) {
        targets.frame = nullptr;
        return false;
    }
    if (targets.fill == nullptr) {
        if (withFill) SetFrameKeyframe(key.in_data, key.effect, time, 0, 0, kParamFillKeyframes);
        return true;
    }
    targets.fillKeyed = KeyStrokeFrame(key, time, targets.fill, kParamFillKeyframes);
    if (!targets.fillKeyed) targets.fill = nullptr;
    return targets.fillKeyed;
}

// The monitor's stroke flag: set (naming this instance) while the stroke is open, cleared otherwise.
void TellStrokeInProgress(PF_InData& in, bool inProgress) {
    OX_AE_EffectIdentifier self{};
    if (inProgress) self = OX_GetSelfIdentifier(&in);
    WithTavrinSuite(in.pica_basicP, [&](const AEGP_TavrinSuite1& suite) {
        suite.StrokeInProgressSet(inProgress, inProgress ? &self : nullptr);
    });
}

// The brush the stroke was stamped with. A stroke keeps its flow, opacity and colour jitters whatever the
// parameters say by the time it closes: a brush change closes an open stroke before the handler takes it.
StrokeRasterizeBrushParams StrokeBrushOf(StrokeRasterizationHandler& handler) {
    std::lock_guard<std::mutex> lock(handler.Mutex());
    return handler.Params();
}

// The conversion of what the handler stamped, with the clone source of a clone brush and the colour
// jitters of the stroke's brush.
HandlerConversionArgs ConversionArgsOf(const FramePaintGridInfo& geometry, TavrinStrokeRenderData& record,
                                       bool inPassing, const StrokeGrabValues& values,
                                       const StrokeRasterizeBrushParams& brush, const TavrinRenderData& rd,
                                       const RowPassDriver& rows) {
    HandlerConversionArgs args{&geometry, &record, inPassing, values.drawOperation, values.brushKind, rows};
    if (values.brushKind == kBrushKindClone && rd.cloneSource && rd.cloneSource->texture) {
        args.cloneSource = rd.cloneSource->texture.get();
        args.cloneX = rd.cloneSource->cloneOffset.x, args.cloneY = rd.cloneSource->cloneOffset.y;
    }
    args.hueJitter = brush.hueJitter;
    args.saturationJitter = brush.saturationJitter;
    args.lightnessJitter = brush.lightnessJitter;
    return args;
}

// A clone stroke whose source has no pixel to give paints nothing.
bool CloneFromNothing(const StrokeGrabValues& values, const TavrinRenderData& rd) {
    return values.brushKind == kBrushKindClone && rd.cloneSource && rd.cloneSource->texture &&
           CloneSourceIsTransparent(*rd.cloneSource->texture);
}

// The glimmet mesh's generation at the previous conversion. A new generation (the glimmet grab rebuilt
// the mesh) stamps the stroke again from its first sample, after what was converted of it is emptied, so
// that nothing is painted twice; the first generation seen is only recorded, with the host's downsample
// factors, since nothing converted before it can be stale.
void FollowMeshGeneration(TavrinRenderData& renderData, PF_InData& in, StrokeRasterizationHandler& handler,
                          TavrinStrokeRenderData& record) {
    const int32_t generation = renderData.meshGeneration.load();
    if (generation == renderData.meshGenerationSeen) return;
    const bool firstSeen = renderData.meshGenerationSeen < 0;
    renderData.meshGenerationSeen = generation;
    renderData.downsampleFactorX =
        in.downsample_x.den != 0 ? float(in.downsample_x.num) / float(in.downsample_x.den) : 1.0f;
    renderData.downsampleFactorY =
        in.downsample_y.den != 0 ? float(in.downsample_y.num) / float(in.downsample_y.den) : 1.0f;
    if (!firstSeen) RestampStroke(*renderData.strokeConversion, handler, record);
}

// After the grab: the closed stroke's memory goes, unless the stroke could not be stored (it is kept for
// another try with why, and the user is told), and written keyframes publish the state value. Glue and
// glimmet strokes keep the frame's paint and fill keyed: what a glue draw glued was taken out of the frame
// paint's copy, and the rest of the frame stays as it was.
void FinishStroke(KeyInfo& key, TavrinRenderData& renderData, TavrinStrokeRenderData& record,
                  const StrokeGrabResult& result) {
    if (result.final) record.storing.Keep(result.keptCause, result.unstored ? result.err : 0);
    if (result.unstored && key.out_data != nullptr)
        WriteReturnMessage(key.in_data, key.out_data, StrokeKeptMessage(result.keptCause, false));
    if (result.final && !result.unstored) DisposeStrokeMemory(*renderData.strokeConversion);
    if (!result.keyframesWritten) return;
    SerializeData(key);
    TellStrokeInProgress(*key.in_data, false);
}

// The glimmet side of the final grab; a grab that makes nothing says why in the host's message. A kept
// stroke whose glimmet side was stored stores it no more: only what it added is taken again.
void GrabGlimmetSide(KeyInfo& key, TavrinRenderData& renderData, const HandlerConversion& converted,
                     int32_t operation, bool glueDraw, const RowPassDriver& rows, StrokeStoring& storing,
                     StrokeGrabResult& result) {
    if (storing.glimmetStored) {
        result.glimmetSamples = storing.glimmetSamples;
        return;
    }
    StrokeSampleGrid& merge = StrokeGridOf(*renderData.strokeConversion);
    GlimmetGrabOutcome outcome;
    if (glueDraw && key.uvWorld != nullptr && merge.LinkedCount() == 0)
        outcome.why = kGlueNothingUnderMessage;
    else
        // A glue draw has taken its paint off the frame already: it keeps what it made.
        outcome = GrabIntoGlimmetPaint(key, renderData, merge, converted.rect, operation, rows, !glueDraw);
    // A grab the host failed made nothing (no sample of it is taken, and no "no surface" is said): the
    // glimmet side stays unstored, so the next press grabs it again, and the stroke is kept whole.
    if (outcome.error != 0) return KeepStroke(result, StrokeKeptCause::kGlimmetGrabFailed, outcome.error);
    result.glimmetSamples = outcome.added;
    result.glimmetEntity = outcome.glimmetEntity;
    result.glimmetWhy = outcome.why;
    result.keyframesWritten = result.keyframesWritten || outcome.added > 0;
    if (outcome.why != nullptr && key.out_data != nullptr)
        WriteReturnMessage(key.in_data, key.out_data, outcome.why);
    storing.glimmetStored = true;
    storing.glimmetSamples = outcome.added;
}

// The strength a conversion paints with: the brush's flow, opacity and alpha; a glue draw grabs at full
// strength.
void TakeStrength(StrokeGrabValues& values, const StrokeRasterizeBrushParams& brush, bool fullStrength) {
    values.flow = brush.flow, values.opacity = brush.opacity, values.alpha = brush.alpha;
    if (fullStrength) values.flow = values.opacity = values.alpha = 1.0f;
}

// A kept stroke stored again: with what its first final conversion fixed.
StrokeGrabFlags FixedStrokeValues(const StrokeStoring& storing, StrokeGrabValues& values,
                                  StrokeRasterizeBrushParams& brush) {
    values.drawMode = storing.drawMode;
    values.drawOperation = storing.drawOperation;
    values.brushKind = storing.brushKind;
    brush = storing.brush;
    TakeStrength(values, brush, storing.glueDraw);
    return {storing.frameGrab, storing.glueDraw, storing.glimmetGrab};
}

void FixStrokeStoring(StrokeStoring& storing, const StrokeGrabValues& values,
                      const StrokeRasterizeBrushParams& brush, const StrokeGrabFlags& flags) {
    storing.fixed = true;
    storing.drawMode = values.drawMode;
    storing.drawOperation = values.drawOperation;
    storing.brushKind = values.brushKind;
    storing.brush = brush;
    storing.frameGrab = flags.frameGrab, storing.glueDraw = flags.glueDraw,
    storing.glimmetGrab = flags.glimmetGrab;
}

// A conversion's draw mode and operation, brush and grabs. A closed stroke's first conversion fixes them in
// its record, and a kept stroke is stored again with them, whatever the tool and the brush are by then.
StrokeGrabFlags StrokeValuesOf(StrokeRasterizationHandler& handler, TavrinStrokeRenderData& record,
                               const StrokeRecordState& state, const TavrinRenderData& renderData,
                               StrokeGrabValues& values, StrokeRasterizeBrushParams& brush) {
    const bool final = !state.open;
    if (final && record.storing.fixed) return FixedStrokeValues(record.storing, values, brush);
    // A stroke begun with the pen's eraser end paints as Un-Paint, whatever the tool.
    if (state.startedWithEraser) values.drawOperation = kDrawOpUnPaint;
    brush = StrokeBrushOf(handler);
    // Glue paints with the plain brush; otherwise the stroke converts as the brush it was painted with.
    values.brushKind = values.drawMode == 2 ? kBrushKindParametric : renderData.brushKind;
    TakeStrength(values, brush, false);
    const StrokeGrabFlags flags = StrokeGrabFlagsFor(values, final);
    if (final) FixStrokeStoring(record.storing, values, brush, flags);
    TakeStrength(values, brush, flags.glueDraw);
    return flags;
}

}  // namespace

StrokeGrabResult HandleStroke(KeyInfo& key, StrokeRasterizationHandler& handler,
                              TavrinStrokeRenderData& record, StrokeGrabValues values) {
    StrokeGrabResult result;
    TavrinRenderData* renderData = RenderDataOf(key);
    if (renderData == nullptr || key.in_data == nullptr) return result;
    PF_InData& in = *key.in_data;
    const StrokeRecordState state = ReadStrokeRecord(handler, record);
    result.final = !state.open;
    TellStrokeInProgress(in, state.open);
    StrokeRasterizeBrushParams brush;
    const StrokeGrabFlags flags = StrokeValuesOf(handler, record, state, *renderData, values, brush);
    renderData->drawOperation = values.drawOperation;
    renderData->drawMode = values.drawMode;
    const A_Time time{state.startTimeValue, state.startTimeScale};
    FollowMeshGeneration(*renderData, in, handler, record);
    if (result.final && renderData->downsampleFactorX == -1.0f && key.out_data != nullptr)
        WriteReturnMessage(&in, key.out_data, kAdaptiveResolutionWarning);
    if (result.final && CloneFromNothing(values, *renderData) && key.out_data != nullptr)
        WriteReturnMessage(&in, key.out_data, kCloneSourceTransparentMessage);
    const RowPassDriver rows = IterateRowsDriver(in.pica_basicP, &in);
    FramePaintGridInfo geometry;
    const GridSetupContext context{in.width, in.height, nullptr};
    FramePaintSetupData(context, geometry, in.width, in.height, 0, 0,
                        std::max<int32_t>(1, in.downsample_x.den), std::max<int32_t>(1, in.downsample_y.den));
    StrokeTargets targets(key, in.pica_basicP);
    targets.grid = geometry;
    // A glue draw without a pass to glue to changes no frame paint (the glimmet side says why).
    const bool frameSide = result.final && (flags.frameGrab || (flags.glueDraw && key.uvWorld != nullptr));
    const bool grab = frameSide && MakeTargets(key, time, targets, rows, flags.frameGrab, result);
    // Kept before its conversion: nothing of it is converted yet, so the next press converts and stores it
    // whole, with the tool and brush fixed above.
    if (result.unstored) {
        FinishStroke(key, *renderData, record, result);
        return result;
    }
    HandlerConversionArgs args =
        ConversionArgsOf(geometry, record, !result.final, values, brush, *renderData, rows);
    args.glueMode = flags.glueDraw;
    args.frameGrid = grab ? &targets.grid : nullptr;
    args.postProcess = flags.glimmetGrab;
    const HandlerConversion converted = ConvertHandlerStroke(*renderData->strokeConversion, handler, args);
    result.err = converted.error;
    if (converted.error != 0) KeepStroke(result, KeptCauseOf(converted.error), converted.error);
    if (converted.error == 0 && flags.glimmetGrab)
        GrabGlimmetSide(key, *renderData, converted, values.drawOperation, flags.glueDraw, rows,
                        record.storing, result);
    // A glimmet side that failed leaves the frame side alone: a glue draw would take out of the frame paint
    // what never became glimmet paint.
    if (grab && converted.error == 0 && !result.unstored) {
        StrokeSampleGrid* glueGrid = flags.glueDraw ? &GlueGridOf(*renderData->strokeConversion) : nullptr;
        // A glue draw takes out of the frame paint only what became glimmet paint: nothing is lost when the
        // pass shows no surface there.
        const bool glimmetFailed = result.err != 0 || (flags.glueDraw && result.glimmetSamples == 0);
        const int merged =
            MergeIntoTargets(targets, StrokeGridOf(*renderData->strokeConversion), converted.rect,
                             values.opacity, in.pica_basicP, rows, glueGrid, glimmetFailed);
        if (result.err == 0) result.err = merged;
        if (merged != 0) KeepStroke(result, KeptCauseOf(merged), merged);
        // Only paint that is whole gets keyframes: a failure leaves the frame's keyframes as they were.
        if (merged == 0) KeyTargets(key, time, targets, flags.frameGrab);
        if (targets.frameKeyed) {
            targets.frame->Store();
            result.keyframesWritten = true;
            result.frameEntity = targets.frame->identifier;
        }
        if (targets.fillKeyed) targets.fill->Store();
    }
    FinishStroke(key, *renderData, record, result);
    return result;
}

}  // namespace tavrin
