// Merging a converted stroke into frame paint: every pixel's frame sample is updated by the stroke's draw
// operation, pixels without paint get new frame samples, and the fill under the stroke loses coverage.
// One call a row of the grab rectangle; each row writes only its own frame and fill samples, its part of
// the new-sample buffer and its counter.
//
// Frame sample fields as the merge names them (TavrinSamples.h names in brackets): colour, weight [alpha,
// offset 12], alpha [coverage, 20], unpaint coverage [keepWeight, 28], paint coverage [paintWeight, 32],
// restore coverage [restoreWeight, 36]. The fill sample's coverage is its weight (offset 28).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "StrokeSampleGrid.h"
#include "foundation/RowPass.h"

namespace tavrin {

/// Everything the merge of one grab reads and writes.
struct FramePaintMergeInfo {
    const FramePaintGridInfo* geometry = nullptr;
    /// Writable cells of the new keyframe's frame and fill entities (index place - basePlace); null: none.
    TavrinFrameSampleData** frameCells = nullptr;
    TavrinFillSampleData** fillCells = nullptr;
    StrokeSampleGrid* stroke = nullptr;  ///< the merge grid (the glue grid in glue draw)
    StrokeGrabRect rect;
    float opacity = 1.0f;                         ///< "Opacity" / 100, or 1 in glue draw
    int32_t operationOverride = 0;                ///< 0 = the samples' own operation
    TavrinFrameSampleData* newSamples = nullptr;  ///< (x1 - x0) records a grab row
    int32_t* rowCounts = nullptr;                 ///< one counter a grab row, zeroed
};

/// Merges grab row r; returns 0.
int FramePaintMergeBufferLine(const FramePaintMergeInfo& merge, int32_t r);

/// The merge of one stroke sample (alpha already times the opacity) into an existing frame sample and
/// the fill sample under it (may be null), for operation op.
void MergeIntoFrameSample(TavrinFrameSampleData& F, TavrinFillSampleData* L, const TavrinSampleBasicData& S,
                          int32_t op);
/// The frame sample a stroke sample adds where there was none (operations 1 to 4); false for the others.
/// Scales the fill sample (may be null) as the operation does.
bool NewFrameSample(TavrinFrameSampleData& out, TavrinFillSampleData* L, const TavrinSampleBasicData& S,
                    int32_t op);

/// Runs the merge over the rectangle and appends the new samples, row by row in rectangle order, behind
/// the existing ones. Returns the driver's result (nothing is appended on failure).
int MergeStrokeIntoFramePaint(FramePaintMergeInfo merge, const RowPassDriver& rows,
                              std::vector<TavrinFrameSampleData>& samples);

}  // namespace tavrin
