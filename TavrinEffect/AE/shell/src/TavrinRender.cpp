/*
 * Renders one frame of the effect. The key's request and the render data's shared state are copied
 * into a job, and on non-Windows builds the frame paint and fill samples are fetched under read
 * locks. An optional glimmet pass first paints into the output, then the job runner draws and
 * reports its outcome back into the key.
 */
#include "shell/TavrinRender.h"

#include <span>

#include "TavrinRenderJob.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinFramePaintLocks.h"
#include "shell/TavrinGlimmetRender.h"
#include "shell/TavrinRenderData.h"

namespace {

// The request read once into the job; the samples come from the held entities.
TavrinRenderJob JobOf(KeyInfo& key, TavrinRenderData& rd) {
    TavrinRenderJob job;
    job.in_data = key.in_data;
    job.depth = key.depthCode;
    job.output = key.outputWorld;
    job.background = key.backgroundWorld;
    job.source = key.sourceWorld;
    // A blocked fetch turns painting off for the whole job, so no frame paint or fill samples are
    // fetched.
    job.paint = key.paint && !key.fetchBlocked;
    job.framePaint = key.framePaint, job.fill = key.fill, job.fillUnmatted = key.fillUnmatted;
    job.compositeOverInput = key.compositeOverInput;
    job.preview = key.preview, job.previewAllowed = key.previewAllowed;
    job.skipPainting = key.skipPainting;
    job.glimmet = key.glimmet;
    job.gridContext = {key.in_data->width, key.in_data->height, nullptr};
    job.fillGridCache = &rd.fillGridCache;
    // The stroke memory the conversions leave; the preview pass reads it under the render mutex.
    job.previewSamples = [&rd] { return tavrin::StrokePreviewSamples(*rd.strokeConversion); };
    job.renderMutex = &rd.renderMutex;
    job.previewOpacity = rd.previewOpacity;
    job.steps = {&rd.stepMutex, &rd.pendingStrokeSteps, &rd.renderedWhilePending, &rd.rasterStepCounter,
                 &rd.previewedStep};
    job.drawMode = key.drawMode, job.drawOperation = key.drawOperation;
    return job;
}

// A missing entity, null samples or a non-positive count gives an empty span, so the job never
// receives a null pointer with a length.
template <class Entity>
auto SamplesOf(const Entity* entity) {
    using Sample = std::remove_pointer_t<decltype(entity->samples)>;
    if (entity == nullptr || entity->samples == nullptr || entity->sampleCount <= 0)
        return std::span<const Sample>{};
    return std::span<const Sample>(entity->samples, size_t(entity->sampleCount));
}

// The outcome's preview opacity replaces the key's only when it is non-zero, and renderIncomplete
// is only raised here, never cleared.
PF_Err RenderWithJob(KeyInfo& key, TavrinRenderJob& job) {
    TavrinRenderOutcome outcome;
    const PF_Err err = RunTavrinRenderJob(job, key.grid, outcome);
    key.drawn = outcome.drawn;
    if (outcome.renderIncomplete) key.renderIncomplete = 1;
    if (outcome.previewOpacity != 0) key.previewOpacity = outcome.previewOpacity;
    return err;
}

}  // namespace

PF_Err TavrinRender(KeyInfo& key) {
    key.drawn = 0;
    TavrinRenderData* rd = RenderDataOf(key);
    if (rd == nullptr || key.outputWorld == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    TavrinRenderJob job = JobOf(key, *rd);
#ifndef _WIN32
    // Both locks stay held until the return, so the fetched samples remain in place while the job
    // reads them.
    TavrinFramePaintScopedReadLock paintLock;
    TavrinFillPaintScopedReadLock fillLock;
    if (job.paint) {
        if (key.framePaint) job.framePaintSamples = SamplesOf(paintLock.FindAndFetchFramePaint(key));
        if (key.fill) job.fillSamples = SamplesOf(fillLock.FindAndFetchFramePaint(key));
    }
#endif
    // Glimmet is on in the job only after its stages rendered without error, and skipPainting
    // skips those stages entirely.
    job.glimmet = false;
    if (key.glimmet && !key.skipPainting) {
        if (const PF_Err err = RenderGlimmetStages(key, *rd)) return err;
        // The output now holds the glimmet paint over the input; the frame paint goes over it.
        job.glimmet = true, job.compositeOverInput = true;
    }
    return RenderWithJob(key, job);
}
