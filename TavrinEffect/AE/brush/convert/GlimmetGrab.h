// Grabbing a finished stroke into glimmet paint: every stroke sample over a pixel where the UV pass has data
// becomes a glimmet sample that remembers the surface point (the UV pass colour) and the object (the ID pass
// colour) under it, with a radius in reference space estimated from the UV distances to its neighbours.
//
// Data contract: pass images are float pixels, channel order alpha, red, green, blue, straight; a UV pixel
// with alpha 0, black, or with a channel not finite holds no surface. Pass pixel (px, py) lies at layer pixel
// (px + originX, py + originY) x step: a pass smaller than or offset from the layer is read with bounds,
// outside it there is no data. Grab cells are the layer pixels x0 + k * stepX, y0 + j * stepY of the grab
// rectangle. Stroke samples hold straight colour (TavrinStrokeSample.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "GlimmetGrabTuning.h"
#include "StrokeSampleGrid.h"
#include "TavrinSamples.h"
#include "TavrinStrokeSample.h"
#include "ae/AE_Effect.h"
#include "foundation/RowPass.h"

namespace tavrin {

/// A pass image as the grab reads it; a null `pixels` is no pass.
struct GlimmetPassView {
    const PF_PixelFloat* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int64_t rowPixels = 0;  ///< pixels from one row to the next
    int32_t originX = 0;    ///< layer pixel of the pass's pixel (0, 0), in steps
    int32_t originY = 0;

    bool Present() const { return pixels != nullptr; }
    /// The pass pixel under layer pixel (x, y) at the step, or null outside the image.
    const PF_PixelFloat* At(int32_t x, int32_t y, int32_t stepX, int32_t stepY) const;
};

/// The value with the smallest sum of absolute differences to all values (the first one on ties), provided
/// that sum is below 100,000,000; 0 when there is none.
float GetMostDominantValue(const float* values, int32_t count);

/// Whether two material blocks name the same object: both without an ID, or both with one and the same
/// red, green, blue and ID alpha.
bool CompareSampleID(const TavrinGlimmetSampleData& a, const TavrinGlimmetSampleData& b);

/// What one glimmet grab reads.
struct GlimmetGrabInput {
    PreviewSampleGrid stroke;  ///< the merge grid: a place is x + y * gridWidth
    int32_t gridWidth = 0;
    StrokeGrabRect rect;  ///< layer pixels, end-exclusive
    int32_t stepX = 1, stepY = 1;
    GlimmetPassView uv;
    GlimmetPassView id;  ///< not Present: no ID pass
    GlimmetGrabTuning tuning;
    int32_t meshGroup = 0;
};

/// The working memory of one grab: per cell the new sample (or none) and the UV step, and the new samples
/// row by row. Rows are written by one call each; the radius pass reads the neighbouring rows, which the
/// grab pass completed before.
class GlimmetGrabCells {
  public:
    explicit GlimmetGrabCells(const GlimmetGrabInput& input);

    const GlimmetGrabInput& Input() const { return m_input; }
    int32_t Columns() const { return m_columns; }
    int32_t Rows() const { return m_rows; }
    int32_t LayerX(int32_t k) const { return m_input.rect.x0 + k * m_input.stepX; }
    int32_t LayerY(int32_t j) const { return m_input.rect.y0 + j * m_input.stepY; }
    bool Inside(int32_t k, int32_t j) const { return k >= 0 && j >= 0 && k < m_columns && j < m_rows; }

    double& UVStep(int32_t k, int32_t j) { return m_uvSteps[Index(k, j)]; }
    double UVStep(int32_t k, int32_t j) const { return m_uvSteps[Index(k, j)]; }
    /// The new sample of a cell, null when none or outside the cells.
    TavrinGlimmetSampleData* Sample(int32_t k, int32_t j) const {
        return Inside(k, j) ? m_samples[Index(k, j)] : nullptr;
    }
    std::vector<TavrinGlimmetSampleData>& RowSamples(int32_t j) { return m_rowSamples[std::size_t(j)]; }
    void Link(int32_t k, int32_t j, TavrinGlimmetSampleData* sample) { m_samples[Index(k, j)] = sample; }
    /// The UV and ID pixels of cell (k, j), null outside their image or without the pass.
    const PF_PixelFloat* UVAt(int32_t k, int32_t j) const;
    const PF_PixelFloat* IDAt(int32_t k, int32_t j) const;
    /// The new samples in row order, left to right.
    std::vector<TavrinGlimmetSampleData> Collect() const;

  private:
    std::size_t Index(int32_t k, int32_t j) const { return std::size_t(j) * std::size_t(m_columns) + k; }

    GlimmetGrabInput m_input;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    std::vector<double> m_uvSteps;
    std::vector<TavrinGlimmetSampleData*> m_samples;
    std::vector<std::vector<TavrinGlimmetSampleData>> m_rowSamples;
};

/// UV step of each cell of row j to the next cell right (same object, both with surface), the last cell
/// taking its left neighbour's.
int GlimmetLineRadiiScanHor(GlimmetGrabCells& cells, int32_t j);
/// The larger of that and the step to the cell below, for column k; the last cell takes the one above.
int GlimmetLineRadiiScanVer(GlimmetGrabCells& cells, int32_t k);
/// A glimmet sample for each stroke sample of row j over surface.
int GlimmetGrabLine(GlimmetGrabCells& cells, int32_t j);
/// The radius of each new sample of row j.
int GlimmetLinePostProcess(GlimmetGrabCells& cells, int32_t j);

/// The capped distance to the neighbours of the object, from the right, lower, left and upper cells and
/// then the nearest other sample of the object in the area; 0 when nothing was measured.
float GetAreaRadOverreach(const GlimmetGrabCells& cells, int32_t k, int32_t j, int32_t scanRadius,
                          float minToMaxRatio, float secondToMaxRatio);
/// The dominant nonzero UV step of the cells of the area that show the object (every cell when the
/// material has no ID); 0 when there is none.
float GetAreaUVDiffAverage(const GlimmetGrabCells& cells, int32_t k, int32_t j, int32_t scanRadius,
                           const TavrinGlimmetSampleData& material);

/// Result of a grab: the new samples (row order) and the first failure of the line passes (0 when none;
/// the samples made so far are kept).
struct GlimmetGrabResult {
    std::vector<TavrinGlimmetSampleData> samples;
    int error = 0;
};

/// Runs the four passes (horizontal scan, vertical scan, grab, radii), each stopping the sequence when it
/// fails. Operations other than 1 to 4 add no samples.
GlimmetGrabResult GrabStrokeGlimmetSide(const GlimmetGrabInput& input, int32_t drawOperation,
                                        const RowPassDriver& rows);

}  // namespace tavrin
