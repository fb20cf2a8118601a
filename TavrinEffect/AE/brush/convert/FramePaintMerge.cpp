/*
 * Applies one converted stroke to a keyframe's frame paint, row by row over the grab rectangle. At
 * each pixel with a stroke sample, an existing frame sample is updated in place by
 * MergeIntoFrameSample. Otherwise NewFrameSample writes a fresh record into that row's slice of a
 * shared buffer and bumps the row's counter. The fill sample under the pixel is scaled in both
 * cases. MergeStrokeIntoFramePaint owns the buffer and the counters, runs every row through the
 * driver and then joins each row's used prefix in row order.
 */
#include "FramePaintMerge.h"

#include <algorithm>
#include <numeric>

namespace tavrin {
namespace {

// Screen of two coverages: 1 - (1 - a)(1 - b).
float Screen(float a, float b) {
    // Example: Screen(0.5, 0.5) = 1 - 0.5 × 0.5 = 0.75.
    return 1.0f - (1.0f - a) * (1.0f - b);
}

// Keeps P + Q + R <= 1 by shrinking Q and R; returns the factor k applied (1 when none).
float Normalise(float P, float& Q, float& R) {
    if (P + Q + R > 1.0f && Q + R != 0.0f) {
        // Example: P 0.6, Q 0.3, R 0.3 gives k = 0.4 / 0.6 ≈ 0.667, so Q and R become 0.2 and the
        // sum is 1. With P at 1 or above, Q and R go to 0. A zero Q + R is left alone, which also
        // keeps this from dividing by zero.
        const float k = P < 1.0f ? (1.0f - P) / (Q + R) : 0.0f;
        Q *= k;
        R *= k;
        return k;
    }
    return 1.0f;
}

void ScaleFill(TavrinFillSampleData* L, float factor) {
    if (L != nullptr) {
        L->weight *= factor;
    }
}

void TakeStrokeColour(TavrinFrameSampleData& F, const TavrinSampleBasicData& S) {
    F.red = S.red;
    F.green = S.green;
    F.blue = S.blue;
    F.alpha = S.weight;
}

void MergeDraw(TavrinFrameSampleData& F, TavrinFillSampleData* L, const TavrinSampleBasicData& S, float m) {
    // A combines stroke and frame coverage, and W combines stroke weight and frame weight (the
    // alpha field).
    const float A = Screen(S.alpha, F.coverage);
    const float W = Screen(S.weight, F.alpha);
    if (A != 0.0f && W != 0.0f) {
        if (F.paintWeight != 0.0f) {
            // The old colour is weighted by the part the stroke leaves, the stroke colour by m,
            // and the result is divided by the new coverage times weight. Example: coverage 1,
            // alpha 1 and m 0.5 give keep 0.5 and A = W = 1, so the colours mix half and half.
            const float keep = (1.0f - m) * F.coverage * F.alpha;
            F.red = (F.red * keep + S.red * m) / (A * W);
            F.green = (F.green * keep + S.green * m) / (A * W);
            F.blue = (F.blue * keep + S.blue * m) / (A * W);
            F.alpha = W;
        } else {
            TakeStrokeColour(F, S);
        }
        F.coverage = A;
    } else if (F.paintWeight == 0.0f) {
        TakeStrokeColour(F, S);
    }
    // Paint weight builds up by screen. Keep and restore then shrink so that the three weights sum
    // to at most 1, and the fill is scaled by that same factor.
    F.paintWeight = Screen(m, F.paintWeight);
    ScaleFill(L, Normalise(F.paintWeight, F.keepWeight, F.restoreWeight));
}

void MergeErase(TavrinFrameSampleData& F, TavrinFillSampleData* L, float m) {
    const float e = 1.0f - m;
    // Erase scales every weight, the coverage and the fill alike; m 0.25 leaves 75% of each.
    F.keepWeight *= e;
    F.paintWeight *= e;
    F.restoreWeight *= e;
    F.coverage *= e;
    ScaleFill(L, e);
}

void MergeRestore(TavrinFrameSampleData& F, TavrinFillSampleData* L, float m) {
    F.restoreWeight = Screen(m, F.restoreWeight);
    // The factor that shrinks keep and paint is not passed on; the fill is scaled by 1 - m
    // instead.
    Normalise(F.restoreWeight, F.keepWeight, F.paintWeight);
    ScaleFill(L, 1.0f - m);
}

void MergeUnPaint(TavrinFrameSampleData& F, TavrinFillSampleData* L, float m) {
    F.keepWeight = Screen(m, F.keepWeight);
    // Coverage shrinks by the same factor that restore and paint were shrunk by to make room for
    // the higher keep weight.
    F.coverage *= Normalise(F.keepWeight, F.restoreWeight, F.paintWeight);
    ScaleFill(L, 1.0f - m);
}

TavrinFrameSampleData* RowBuffer(const FramePaintMergeInfo& merge, int32_t r) {
    // Row r's slice starts r × (x1 - x0) records into the buffer.
    return merge.newSamples + int64_t(r) * (merge.rect.x1 - merge.rect.x0);
}

}  // namespace

void MergeIntoFrameSample(TavrinFrameSampleData& F, TavrinFillSampleData* L, const TavrinSampleBasicData& S,
                          int32_t op) {
    // The stroke's effective strength: its alpha, already scaled by the opacity, times its weight.
    const float m = S.alpha * S.weight;
    switch (op) {
        case kDrawOpDraw:
            MergeDraw(F, L, S, m);
            break;
        case kDrawOpErase:
            MergeErase(F, L, m);
            break;
        case kDrawOpRestore:
            MergeRestore(F, L, m);
            break;
        case kDrawOpUnPaint:
            MergeUnPaint(F, L, m);
            break;
        default:
            break;
    }
}

bool NewFrameSample(TavrinFrameSampleData& out, TavrinFillSampleData* L, const TavrinSampleBasicData& S,
                    int32_t op) {
    // Operations outside 1 to 4 add no sample and leave the fill untouched.
    if (op < kDrawOpDraw || op > kDrawOpUnPaint) {
        return false;
    }
    const float m = S.alpha * S.weight;
    out = TavrinFrameSampleData{};
    out.x = S.x;
    out.y = S.y;
    // A draw sample gets paint m and keep 1 - m; restore gets restore m and keep 1 - m; erase
    // keeps only 1 - m; unpaint keeps 1. All other fields start at zero.
    out.keepWeight = 1.0f - m;
    if (op == kDrawOpDraw) {
        TakeStrokeColour(out, S);
        out.coverage = S.alpha;
        out.operation = S.operation;
        out.paintWeight = m;
    } else if (op == kDrawOpRestore) {
        out.restoreWeight = m;
    } else if (op == kDrawOpUnPaint) {
        out.keepWeight = 1.0f;
    }
    ScaleFill(L, 1.0f - m);
    return true;
}

int FramePaintMergeBufferLine(const FramePaintMergeInfo& merge, int32_t r) {
    const FramePaintGridInfo& grid = *merge.geometry;
    const int32_t y = merge.rect.y0 + r;
    // Rows outside the grid contribute nothing, yet still count as a success.
    if (GetSamplesLineByCoordinates(y, grid) < 0 || y >= grid.height - grid.yOffset) {
        return 0;
    }
    const int64_t rowStart = GetGridPlaceByCoordinates(0, y, grid);
    // The row is clipped to the grid's width as well as to the rectangle.
    const int32_t xEnd = std::min(merge.rect.x1, grid.width - grid.xOffset);
    TavrinFrameSampleData* out = RowBuffer(merge, r);
    for (int32_t x = merge.rect.x0; x < xEnd; ++x) {
        const int64_t place = rowStart + x;
        // Places rise with x, so one before basePlace is skipped, and the first at or past
        // endPlace ends the row.
        if (place < grid.basePlace) {
            continue;
        }
        if (place >= grid.endPlace) {
            break;
        }
        TavrinSampleBasicData* S = merge.stroke->Cell(place);
        if (S == nullptr) {
            continue;
        }
        // The stroke cell itself is changed, so its alpha stays scaled after the merge.
        S->alpha *= merge.opacity;
        const int32_t op = merge.operationOverride != 0 ? merge.operationOverride : S->operation;
        const int64_t cell = place - grid.basePlace;
        TavrinFrameSampleData* F = merge.frameCells != nullptr ? merge.frameCells[cell] : nullptr;
        TavrinFillSampleData* L = merge.fillCells != nullptr ? merge.fillCells[cell] : nullptr;
        if (F != nullptr) {
            MergeIntoFrameSample(*F, L, *S, op);
        } else if (NewFrameSample(out[merge.rowCounts[r]], L, *S, op)) {
            ++merge.rowCounts[r];
        }
    }
    return 0;
}

int MergeStrokeIntoFramePaint(FramePaintMergeInfo merge, const RowPassDriver& rows,
                              std::vector<TavrinFrameSampleData>& samples) {
    const int32_t height = merge.rect.Rows();
    const int64_t width = merge.rect.x1 - merge.rect.x0;
    if (height == 0 || width <= 0) {
        return 0;
    }
    // One slot per rectangle pixel, so each row's slice is large enough for every x it can write.
    std::vector<TavrinFrameSampleData> buffer(static_cast<std::size_t>(width * height));
    std::vector<int32_t> counts(static_cast<std::size_t>(height), 0);
    merge.newSamples = buffer.data();
    merge.rowCounts = counts.data();
    const int error =
        rows(height, [&](const RowPassCall& call) { return FramePaintMergeBufferLine(merge, call.index); });
    if (error != 0) {
        return error;
    }
    // The total of the counters is exactly the number of samples appended below.
    samples.reserve(samples.size() + std::accumulate(counts.begin(), counts.end(), std::size_t{0}));
    for (int32_t r = 0; r < height; ++r) {
        const TavrinFrameSampleData* row = RowBuffer(merge, r);
        samples.insert(samples.end(), row, row + counts[r]);
    }
    return 0;
}

}  // namespace tavrin
