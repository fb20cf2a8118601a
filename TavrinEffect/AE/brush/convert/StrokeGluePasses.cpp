/*
 * Row kernels that fill the merge grid from the frame paint for glue draws, plus the ring pass
 * that surrounds painted samples with empty ones. RunGluePasses picks one kernel from the glue
 * request: intersect the stroke with the frame paint, glue the whole frame, or fill it with
 * video-frame samples. It clears the request flags it consumes, then drives the chosen kernel over
 * the rectangle's rows. RunPostProcess walks every row but the last, and each row also writes
 * cells of the row below it. That is why the ring pass claims cells with an atomic
 * compare-exchange rather than plain writes.
 */
#include "StrokeGluePasses.h"

#include <algorithm>
#include <atomic>

namespace tavrin {
namespace {

// Returns null when the frame has no paint grid or the place lies outside it; a place is offset by
// basePlace to index the array of sample pointers.
const TavrinFrameSampleData* FrameAt(const FramePaintGridInfo& grid, int64_t place) {
    if (grid.framePaintGrid == nullptr || !grid.Contains(place)) {
        return nullptr;
    }
    return grid.framePaintGrid[place - grid.basePlace];
}

// A frame sample counts as painted only when its paint weight, coverage and alpha are all nonzero.
bool HasPaint(const TavrinFrameSampleData& f) {
    return f.paintWeight != 0.0f && f.coverage != 0.0f && f.alpha != 0.0f;
}

// Copies colour and position from the frame sample into the merge grid's linked sample, with
// weight starting at the frame alpha. Callers set alpha and operation themselves, and may rescale
// the weight.
TavrinSampleBasicData& GlueFromFrame(StrokeSampleGrid& merge, int64_t place, const TavrinFrameSampleData& f) {
    TavrinSampleBasicData& g = merge.Link(place);
    g.red = f.red;
    g.green = f.green;
    g.blue = f.blue;
    g.weight = f.alpha;
    g.x = f.x;
    g.y = f.y;
    return g;
}

// Calls pixel(place, x, y) for the row's columns inside the rectangle and the grid's valid places.
template <class PixelFunction>
void ForEachPlace(const StrokeGlueLine& work, int32_t line, PixelFunction&& pixel) {
    const FramePaintGridInfo& grid = work.merge->Geometry();
    const int32_t y = work.rect.y0 + line;
    // Rows and columns are clipped to the grid's extent less its offsets, so a rectangle reaching
    // past the grid visits only places inside it.
    if (y < 0 || y >= grid.height - grid.yOffset) {
        return;
    }
    const int32_t xEnd = std::min(work.rect.x1, grid.width - grid.xOffset);
    for (int32_t x = std::max(0, work.rect.x0); x < xEnd; ++x) {
        const int64_t place = GetGridPlaceByCoordinates(x, y, grid);
        if (grid.Contains(place)) {
            pixel(place, x, y);
        }
    }
}

// Cells of the merge grid as the ring pass sees them: read and claimed atomically, since the row above
// may claim cells of this row while it is walked.
TavrinSampleBasicData* LoadCell(TavrinSampleBasicData*& cell) {
    return std::atomic_ref<TavrinSampleBasicData*>(cell).load(std::memory_order_acquire);
}

bool Painted(StrokeSampleGrid& merge, int64_t place) {
    TavrinSampleBasicData* s = LoadCell(merge.CellSlot(place));
    // A cell still holding the claim marker is not read as painted, since its record may not be
    // filled yet.
    return s != nullptr && s != merge.ClaimMarker() && s->alpha != 0.0f;
}

void AddRingSample(StrokeSampleGrid& merge, int64_t place, int32_t x, int32_t y, int32_t operation) {
    TavrinSampleBasicData*& cell = merge.CellSlot(place);
    TavrinSampleBasicData* expected = nullptr;
    // Only a still-empty cell is claimed. A painted cell, or one another row already claimed, is
    // left alone, so each ring sample is written once.
    if (!std::atomic_ref<TavrinSampleBasicData*>(cell).compare_exchange_strong(expected, merge.ClaimMarker(),
                                                                               std::memory_order_acq_rel)) {
        return;
    }
    TavrinSampleBasicData& s = merge.BankRecord(place);
    s.weight = 0.0f;
    s.alpha = 0.0f;
    s.operation = operation;
    s.x = static_cast<int16_t>(x);
    s.y = static_cast<int16_t>(y);
    // The record is published with release ordering after its fields are set, pairing with the
    // acquire in LoadCell.
    std::atomic_ref<TavrinSampleBasicData*>(cell).store(&s, std::memory_order_release);
}

}  // namespace

int GlueIntersectStrokeAndFrame(const StrokeGlueLine& work, int32_t line) {
    ForEachPlace(work, line, [&](int64_t place, int32_t, int32_t) {
        const TavrinSampleBasicData* st = work.stroke->Cell(place);
        const TavrinFrameSampleData* f = FrameAt(*work.frameGrid, place);
        if (st == nullptr || st->alpha == 0.0f || st->weight == 0.0f || f == nullptr || !HasPaint(*f)) {
            return;
        }
        const float strokeWeight = st->weight;
        const float strokeAlpha = st->alpha;
        const int32_t operation = st->operation;
        TavrinSampleBasicData& g = GlueFromFrame(*work.merge, place, *f);
        // For example, frame alpha 0.8 under stroke weight 0.5 gives weight 0.4, and paint weight
        // 1 under stroke alpha 0.25 gives alpha 0.25.
        g.weight = f->alpha * strokeWeight;
        g.alpha = f->paintWeight * strokeAlpha;
        g.operation = operation;
    });
    return 0;
}

int GlueFullFrame(const StrokeGlueLine& work, int32_t line) {
    ForEachPlace(work, line, [&](int64_t place, int32_t, int32_t) {
        const TavrinFrameSampleData* f = FrameAt(*work.frameGrid, place);
        if (f != nullptr && HasPaint(*f)) {
            TavrinSampleBasicData& g = GlueFromFrame(*work.merge, place, *f);
            g.alpha = f->paintWeight;
            g.operation = kDrawOpDraw;
        }
    });
    return 0;
}

int GlueVideoFrame(const StrokeGlueLine& work, int32_t line) {
    // With no frame paint grid nothing is filled, even though the rectangle covers the whole
    // frame.
    if (work.frameGrid->framePaintGrid == nullptr) {
        return 0;
    }
    ForEachPlace(work, line, [&](int64_t place, int32_t x, int32_t y) {
        // Every valid place in the row is overwritten with a video-frame sample at its own
        // coordinates.
        work.merge->Link(place) =
            TavrinSampleBasicData{0.0f, 0.0f, 1.0f, 1.0f, int16_t(x), int16_t(y), 1.0f, kDrawOpVideoFrame};
    });
    return 0;
}

int StrokeRasterizeLinePostProcess(const StrokeGlueLine& work, int32_t line) {
    StrokeSampleGrid& merge = *work.merge;
    const FramePaintGridInfo& grid = merge.Geometry();
    const int32_t y = work.rect.y0 + line;
    // Each step looks one row down and one column right, so the row below must exist; a grid's
    // last row is never visited as here.
    if (y < 0 || y + 1 >= grid.height - grid.yOffset) {
        return 0;
    }
    const int32_t xEnd = std::min(work.rect.x1, grid.width - grid.xOffset - 1);  // last column excluded
    auto place = [&](int32_t px, int32_t py) { return GetGridPlaceByCoordinates(px, py, grid); };
    auto valid = [&](int64_t p) { return grid.Contains(p); };
    for (int32_t x = std::max(0, work.rect.x0); x < xEnd; ++x) {
        const int64_t here = place(x, y);
        const int64_t right = place(x + 1, y), below = place(x, y + 1), belowRight = place(x + 1, y + 1);
        if (!valid(here) || !valid(belowRight)) {
            continue;
        }
        // A lone painted cell at (5,5) gets ring samples at (4,4), (5,4), (4,5), (6,5), (5,6) and
        // (6,6), but not at (6,4) or (4,6). Ring samples have zero alpha, so they never spread the
        // ring further.
        if (Painted(merge, here)) {
            AddRingSample(merge, right, x + 1, y, work.operation);
            AddRingSample(merge, below, x, y + 1, work.operation);
            AddRingSample(merge, belowRight, x + 1, y + 1, work.operation);
        } else if (Painted(merge, right) || Painted(merge, below) || Painted(merge, belowRight)) {
            AddRingSample(merge, here, x, y, work.operation);
        }
    }
    return 0;
}

StrokeGrabRect WholeFrameGlueRect(const FramePaintGridInfo& grid) {
    return StrokeGrabRect{0, grid.width - 1, 0, grid.height - 1};
}

int RunGluePasses(StrokeGlueLine work, StrokeGlueRequest& request, const RowPassDriver& rows) {
    int (*kernel)(const StrokeGlueLine&, int32_t) = GlueIntersectStrokeAndFrame;
    // The whole-frame and video-frame flags are cleared as they are taken, so each applies to one
    // final glue conversion only. The video-frame flag counts only when the whole-frame flag is
    // also set.
    if (request.wholeFrame != 0) {
        request.wholeFrame = 0;
        work.rect = WholeFrameGlueRect(work.merge->Geometry());
        kernel = GlueFullFrame;
        if (request.videoFrame != 0) {
            request.videoFrame = 0;
            kernel = GlueVideoFrame;
        }
    }
    if (work.rect.Empty()) {
        return 0;
    }
    return rows(work.rect.Rows(), [&](const RowPassCall& call) { return kernel(work, call.index); });
}

int RunPostProcess(const StrokeGlueLine& work, const RowPassDriver& rows) {
    // With fewer than two rows, no row has a row below it to ring. Otherwise the last row is
    // written only through the row above it.
    if (work.rect.Rows() < 2) {
        return 0;
    }
    return rows(work.rect.Rows() - 1,
                [&](const RowPassCall& call) { return StrokeRasterizeLinePostProcess(work, call.index); });
}

}  // namespace tavrin
