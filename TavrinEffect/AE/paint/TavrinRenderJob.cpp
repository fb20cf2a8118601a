#include "TavrinRenderJob.h"

#include <cstring>
#include <span>

#include "FramePaintGridSetup.h"
#include "ae/AEGP_RenderSuites.h"
#include "ae/AEGP_SuiteHandler.h"
#include "foundation/RowPass.h"

namespace {

using tavrin::FramePaintGridInfo;
using tavrin::FramePaintTarget;

FramePaintTarget TargetOf(const PF_EffectWorld& w, int32_t depth) {
    return {w.data, w.rowbytes, w.width, w.height, w.origin_x, w.origin_y, depth};
}

void ClearWorld(PF_EffectWorld& w) {
    std::memset(w.data, 0, size_t(w.height) * size_t(w.rowbytes));
}

PF_Err CopyWorld(PF_InData* in_data, PF_EffectWorld* from, PF_EffectWorld* to) {
    return in_data->utils->copy(in_data->effect_ref, from, to, nullptr, nullptr);
}

// Releases both grids on every path out of a render; the fill grid's block goes back to the instance's
// cache when there is one (a whole fill pass has already cleared it).
class GridScope {
  public:
    GridScope(OXLD_CrossMemHandler& memory, FramePaintGridInfo& grid, tavrin::FillGridCache* cache,
              const RowPassDriver& driver)
        : m_memory(memory), m_grid(grid), m_cache(cache), m_driver(driver) {}
    ~GridScope() {
        tavrin::FramePaintSetdownGrid(m_memory, m_grid);
        if (m_cache != nullptr)
            tavrin::FrameFillSetdownGridKept(m_memory, *m_cache, m_grid, fillPassRan, m_driver, threads);
        else
            tavrin::FrameFillSetdownGrid(m_memory, m_grid);
    }
    GridScope(const GridScope&) = delete;
    GridScope& operator=(const GridScope&) = delete;

    int threads = 1;
    bool fillPassRan = false;

  private:
    OXLD_CrossMemHandler& m_memory;
    FramePaintGridInfo& m_grid;
    tavrin::FillGridCache* m_cache;
    const RowPassDriver& m_driver;
};

int ThreadCount(const SPBasicSuite* basic) {
    A_long threads = 1;
    AEGP_SuiteHandler suites(basic);
    if (suites.Get<AEGP_IterateSuite1>().AEGP_GetNumThreads(&threads) != PF_Err_NONE || threads < 1)
        threads = 1;
    return int(threads);
}

// Paint over a fill is drawn in one walk over both entities, without a fill grid, when the output can be
// drawn again from the input (glimmet paint the stages drew cannot): an entity whose samples are out of
// order falls back to the two passes over the fill grid.
bool OneWalkFits(const TavrinRenderJob& job) {
    return !job.glimmet && !job.framePaintSamples.empty() && !job.fillSamples.empty();
}

tavrin::SampleListsId ListsOf(const TavrinRenderJob& job) {
    return {job.framePaintSamples.data(), job.framePaintSamples.size(), job.fillSamples.data(),
            job.fillSamples.size()};
}

// Lists this instance already found out of order go to the fill grid at once.
bool KnownOutOfOrder(const TavrinRenderJob& job) {
    return job.fillGridCache != nullptr && job.fillGridCache->KnownOutOfOrder(ListsOf(job));
}

// The fill grid when both entities are present, so that the frame-paint pass composites the fill under
// its pixels. A frame's samples are distinct pixels (an entity read from a file is checked for that), so
// no grid is needed to keep two threads off one pixel.
PF_Err SetupFillGrid(const TavrinRenderJob& job, OXLD_CrossMemHandler& memory, FramePaintGridInfo& grid,
                     const RowPassDriver& driver, int threads) {
    if (grid.framePaintSamples.empty() || grid.fillSamples.empty()) return PF_Err_NONE;
    if (job.fillGridCache != nullptr)
        return tavrin::FrameFillSetupGridKept(memory, *job.fillGridCache, grid, driver, threads);
    return tavrin::FrameFillSetupGrid(memory, grid, driver, threads);
}

PF_Err SetupGrids(const TavrinRenderJob& job, OXLD_CrossMemHandler& memory, FramePaintGridInfo& grid,
                  const RowPassDriver& driver, int threads) {
    const PF_InData& in = *job.in_data;
    tavrin::FramePaintSetupDataForRender(job.gridContext, grid, in.width, in.height, in.output_origin_x,
                                         in.output_origin_y, A_long(in.downsample_x.den),
                                         A_long(in.downsample_y.den));
    grid.framePaintSamples = job.framePaintSamples;
    grid.fillSamples = job.fillSamples;
    const bool oneWalk = OneWalkFits(job) && !KnownOutOfOrder(job);
    return oneWalk ? PF_Err_NONE : SetupFillGrid(job, memory, grid, driver, threads);
}

// The output before the passes: the input, or nothing (glimmet paint the stages drew stays).
PF_Err StartOutput(const TavrinRenderJob& job) {
    if (job.glimmet) return PF_Err_NONE;
    if (job.compositeOverInput) return CopyWorld(job.in_data, job.background, job.output);
    ClearWorld(*job.output);
    return PF_Err_NONE;
}

// The one walk copies the input into the output itself, each row just before it draws there (so each
// pixel goes to memory once), when the output starts from another world of its own size.
bool WalkCopiesInput(const TavrinRenderJob& job) {
    const PF_EffectWorld* in = job.background;
    return job.compositeOverInput && in != nullptr && in->data != job.output->data &&
           in->width == job.output->width && in->height == job.output->height;
}

// Both passes in one walk; kSamplesOutOfOrder when the two passes must draw the output again.
PF_Err OneWalk(const TavrinRenderJob& job, tavrin::FramePaintPass pass, const RowPassDriver& driver,
               int threads) {
    if (WalkCopiesInput(job)) {
        pass.background = job.background->data;
        pass.backgroundRowBytes = job.background->rowbytes;
    } else if (PF_Err err = StartOutput(job)) {
        return err;
    }
    return tavrin::RenderFramePaintOneWalk(pass, driver, threads);
}

// What every chunk of the passes reads: the output world, its depth, the grids and the three switches.
tavrin::FramePaintPass SetupConstants(const TavrinRenderJob& job, const FramePaintGridInfo& grid) {
    tavrin::FramePaintPass pass;
    pass.target = TargetOf(*job.output, job.depth);
    pass.grid = &grid;
    pass.paintShown = job.framePaint;
    pass.fillShown = job.fill;
    pass.fillUnmatted = job.fillUnmatted;
    pass.compositeOverInput = true;  // the output now holds the input (or glimmet paint over it)
    return pass;
}

// The frame-paint pass, then the fill pass (or both in one walk); each runs only for samples it has, and
// only a pass that ended well counts as drawn (`fillPassRan` tells the fill pass did).
PF_Err PaintPasses(const TavrinRenderJob& job, OXLD_CrossMemHandler& memory, FramePaintGridInfo& grid,
                   const RowPassDriver& driver, int threads, bool& drawn, bool& fillPassRan) {
    const tavrin::FramePaintPass pass = SetupConstants(job, grid);
    // The grid setup chose the one walk when it set up no fill grid (known disorder may since be noted).
    if (OneWalkFits(job) && grid.fillGrid == nullptr) {
        const PF_Err err = OneWalk(job, pass, driver, threads);
        if (err != tavrin::kSamplesOutOfOrder) {
            if (err == PF_Err_NONE) drawn = true;
            return err;
        }
        if (job.fillGridCache != nullptr) job.fillGridCache->NoteOutOfOrder(ListsOf(job));
        if (PF_Err redo = SetupFillGrid(job, memory, grid, driver, threads)) return redo;
    }
    if (PF_Err err = StartOutput(job)) return err;
    const std::pair<size_t, tavrin::FramePaintPassRunner> passes[] = {
        {grid.framePaintSamples.size(), tavrin::RenderOutputLineFramePaint},
        {grid.fillSamples.size(), tavrin::RenderOutputLineFrameFill}};
    for (auto [samples, runPass] : passes) {
        if (samples == 0) continue;
        if (PF_Err err = runPass(pass, driver, threads)) return err;
        drawn = true;
        fillPassRan = runPass == tavrin::RenderOutputLineFrameFill;
    }
    return PF_Err_NONE;
}

void NoteRenderedWhilePending(const TavrinStrokeSteps& steps, const int32_t* previewedStep) {
    if (steps.mutex == nullptr) return;
    std::lock_guard<std::mutex> lock(*steps.mutex);
    if (previewedStep != nullptr && steps.previewedStep != nullptr) *steps.previewedStep = *previewedStep;
    if (steps.pending != nullptr && *steps.pending != 0 && steps.renderedWhilePending != nullptr)
        *steps.renderedWhilePending = 1;
}

// The fast preview of the stroke being drawn, over the last full render (the job's source).
PF_Err PreviewPass(const TavrinRenderJob& job, FramePaintGridInfo& grid, const RowPassDriver& driver,
                   PF_Err err, TavrinRenderOutcome& outcome) {
    std::unique_lock<std::shared_mutex> render(*job.renderMutex);
    const int32_t step = job.steps.rasterStep != nullptr ? *job.steps.rasterStep : 0;
    const PF_InData& in = *job.in_data;
    tavrin::FramePaintSetupData(job.gridContext, grid, in.width, in.height, in.output_origin_x,
                                in.output_origin_y, A_long(in.downsample_x.den), A_long(in.downsample_y.den));
    grid.xStep = A_long(in.downsample_x.den), grid.yStep = A_long(in.downsample_y.den);
    const tavrin::PreviewSampleGrid samples =
        job.previewSamples ? job.previewSamples() : tavrin::PreviewSampleGrid{};
    if (samples.Empty() || job.source == nullptr) {
        outcome.renderIncomplete = true;
    } else {
        outcome.previewOpacity = job.previewOpacity;
        tavrin::PreviewPass pass;
        pass.source = TargetOf(*job.source, job.depth);
        pass.destination = TargetOf(*job.output, job.depth);
        pass.background = TargetOf(*job.background, job.depth);
        pass.grid = &grid;
        pass.previewGrid = samples;
        pass.compositeOverInput = job.compositeOverInput;
        pass.drawMode = job.drawMode, pass.drawOperation = job.drawOperation;
        pass.previewOpacity = job.previewOpacity;
        if (!err) {
            err = driver(job.output->height, [&](const RowPassCall& call) -> PF_Err {
                tavrin::RenderPreviewLine(pass, call.index);
                return PF_Err_NONE;
            });
            if (!err) outcome.drawn = true;
        }
    }
    NoteRenderedWhilePending(job.steps, &step);
    return err;
}

}  // namespace

PF_Err RunTavrinRenderJob(const TavrinRenderJob& job, FramePaintGridInfo& grid,
                          TavrinRenderOutcome& outcome) {
    outcome = TavrinRenderOutcome{};
    outcome.drawn = job.glimmet;  // the glimmet stages wrote the whole output
    const SPBasicSuite* basic = job.in_data->pica_basicP;
    OXLD_CrossMemHandler memory(const_cast<SPBasicSuite*>(basic));
    const RowPassDriver driver = IterateRowsDriver(basic, job.in_data);
    GridScope gridScope(memory, grid, job.fillGridCache, driver);
    PF_Err err = PF_Err_NONE;
    const bool entities = job.paint && (!job.framePaintSamples.empty() || !job.fillSamples.empty());
    if (entities && !job.skipPainting) {
        const int threads = ThreadCount(basic);
        gridScope.threads = threads;
        err = SetupGrids(job, memory, grid, driver, threads);
        if (!err) err = PaintPasses(job, memory, grid, driver, threads, outcome.drawn, gridScope.fillPassRan);
    }
    if (job.preview && job.previewAllowed && job.renderMutex != nullptr)
        err = PreviewPass(job, grid, driver, err, outcome);
    else
        NoteRenderedWhilePending(job.steps, nullptr);
    if (!outcome.drawn) {
        const bool copySource = job.source != nullptr && job.compositeOverInput;
        const PF_Err fallback = copySource ? CopyWorld(job.in_data, job.source, job.output) : PF_Err_NONE;
        if (!copySource) ClearWorld(*job.output);
        if (!err) err = fallback;
        outcome.drawn = true;
    }
    return err;
}
