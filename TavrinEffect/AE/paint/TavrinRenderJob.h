// The frame-paint half of a render: what one render request asks of the frame-paint, fill and preview
// passes, read from the request once, and the passes run through the host's iterate suite. The glimmet
// stages come before these passes in a full render and are not part of this unit.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <span>

#include "FillGridCache.h"
#include "FramePaintGrid.h"
#include "PreviewRender.h"
#include "TavrinSamples.h"
#include "ae/AE_Effect.h"

/// The render data's stroke-step fields that a render reports to (guarded by their mutex).
struct TavrinStrokeSteps {
    std::mutex* mutex = nullptr;
    int32_t* pending = nullptr;
    uint8_t* renderedWhilePending = nullptr;
    const int32_t* rasterStep = nullptr;
    int32_t* previewedStep = nullptr;
};

/// One render of the paint of a frame into an output world.
struct TavrinRenderJob {
    PF_InData* in_data = nullptr;
    int32_t depth = 1;  ///< 1 = 8 bits, 2 = 16 bits, 3 = float
    PF_EffectWorld* output = nullptr;
    PF_EffectWorld* background = nullptr;  ///< the unpainted input
    PF_EffectWorld* source = nullptr;      ///< null: none
    // Request flags.
    bool paint = false;
    bool framePaint = false;
    bool fill = false;
    bool fillUnmatted = false;
    bool compositeOverInput = true;
    bool preview = false;
    bool previewAllowed = false;
    bool skipPainting = false;
    bool glimmet = false;  ///< the glimmet stages ran before (they composite over the input)
    // The samples of the frame's entities, held by the caller's read locks; empty when absent.
    std::span<const tavrin::TavrinFrameSampleData> framePaintSamples;
    std::span<const tavrin::TavrinFillSampleData> fillSamples;
    tavrin::GridSetupContext gridContext;
    /// The instance's kept fill-grid block (null: a fresh block for this render).
    tavrin::FillGridCache* fillGridCache = nullptr;
    // The stroke preview: the stroke samples converted so far (asked for under the render mutex, which
    // guards them), the render mutex, opacity and step fields.
    std::function<tavrin::PreviewSampleGrid()> previewSamples;
    std::shared_mutex* renderMutex = nullptr;
    float previewOpacity = 1.0f;
    TavrinStrokeSteps steps;
    int32_t drawMode = 1;
    int32_t drawOperation = 1;
};

/// What the render did.
struct TavrinRenderOutcome {
    bool drawn = false;
    bool renderIncomplete = false;  ///< a preview was asked for but the stroke has no preview grid yet
    float previewOpacity = 0;       ///< what the preview pass applied
};

/// Runs the frame-paint and fill passes (each only when its entity has samples; the fill grid only when both
/// have, since a frame's samples are distinct pixels), or the preview pass, then
/// fills an output nothing was drawn into: the source when paint composites over the input, else zero.
/// grid receives the geometry. Returns 0, 4 (out of memory), 517 (aborted) or a host error.
PF_Err RunTavrinRenderJob(const TavrinRenderJob& job, tavrin::FramePaintGridInfo& grid,
                          TavrinRenderOutcome& outcome);
