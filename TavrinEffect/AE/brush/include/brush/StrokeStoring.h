// How a closed stroke is stored. Its first final conversion fixes the tool, the brush and the grabs it is
// stored with; when storing fails the stroke is kept with why, and a later try stores it with what was
// fixed, leaving alone each side that was stored already. Host-free.
#pragma once

#include <cstdint>

#include "brush/StrokeKeptCause.h"
#include "brush/StrokeRasterizeBrushParams.h"

/// What a closed stroke is stored with and how far storing it got.
struct StrokeStoring {
    /// The values below were fixed by the stroke's first final conversion.
    bool fixed = false;
    std::int32_t drawMode = 0;
    std::int32_t drawOperation = 0;  ///< Un-Paint for a stroke begun with the pen's eraser end
    std::int32_t brushKind = kBrushKindParametric;
    bool frameGrab = false, glueDraw = false, glimmetGrab = false;
    /// The brush the stroke was stamped with (its flow, opacity and colour jitters).
    StrokeRasterizeBrushParams brush;
    /// The glimmet side is stored: a later try stores only the frame side, with what the glimmet side
    /// added.
    bool glimmetStored = false;
    std::int32_t glimmetSamples = 0;
    /// Why the stroke is kept, and the host's error; none while nothing failed.
    StrokeKeptCause cause = StrokeKeptCause::kNone;
    int error = 0;

    bool Kept() const { return error != 0; }
    /// Marks the stroke kept: storing it failed with the host's `error` for `why`.
    void Keep(StrokeKeptCause why, int hostError) {
        cause = why;
        error = hostError;
    }
};
