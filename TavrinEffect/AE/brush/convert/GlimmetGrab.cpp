/*
 * Turns stroke samples that lie on a surface seen in the UV pass into glimmet samples carrying
 * that surface's coordinates, an optional material id and a radius. GlimmetGrabCells lays a grid
 * of cells with steps stepX and stepY over the grab rectangle. It holds a UV step per cell, a
 * sample vector per row and a pointer per cell into those vectors. GrabStrokeGlimmetSide runs four
 * passes in fixed order through the row driver: horizontal UV steps by row, vertical steps by
 * column, sample gathering by row, then radii by row. Each pass reads what earlier passes
 * finished, and the radius pass reads neighbouring rows' samples. The result is the rows' samples
 * joined in row order.
 */
#include "GlimmetGrab.h"

#include <algorithm>
#include <cmath>

#include "GlimmetStages.h"

namespace tavrin {
namespace {

// The cap of the neighbour search before anything was measured.
constexpr float kNoCap = 31415926.0f;
// A sum of differences at or above this disqualifies a value from being the dominant one.
constexpr double kDominantSumLimit = 100000000.0;
// The radius of a sample whose area shows no UV step at all.
constexpr float kSmallestRadius = 0.0001f;

// Rounds up: from 0 to 10 with step 4 gives (10 + 3) / 4 = 3 cells, at 0, 4 and 8.
int32_t CellCount(int32_t from, int32_t to, int32_t step) {
    return to > from ? (to - from + step - 1) / step : 0;
}

float RefDistance(const TavrinGlimmetSampleData& a, const TavrinGlimmetSampleData& b) {
    const double dx = double(a.refX) - b.refX, dy = double(a.refY) - b.refY, dz = double(a.refZ) - b.refZ;
    return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// Treats the red, green and blue channels of UV pixels as coordinates and takes their Euclidean
// distance.
float PixelDistance(const PF_PixelFloat& a, const PF_PixelFloat& b) {
    const double dx = double(a.red) - b.red, dy = double(a.green) - b.green, dz = double(a.blue) - b.blue;
    return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}

bool SameIDPixel(const PF_PixelFloat* a, const PF_PixelFloat* b) {
    // Two missing pixels count as equal; one missing pixel does not.
    if (a == nullptr || b == nullptr) return a == b;
    return a->alpha == b->alpha && a->red == b->red && a->green == b->green && a->blue == b->blue;
}

// A UV pixel that shows a surface: alpha, finite channels, and not black (the passes' "nothing seen", keyed
// out by the render too).
bool ShowsSurface(const PF_PixelFloat* p) {
    return p != nullptr && UsablePassPixel(*p) && (p->red != 0 || p->green != 0 || p->blue != 0);
}

// The UV step between two cells: their surface distance when both show a surface of one object, else 0.
double StepBetween(const GlimmetGrabCells& cells, int32_t k, int32_t j, int32_t k2, int32_t j2) {
    const PF_PixelFloat* a = cells.UVAt(k, j);
    const PF_PixelFloat* b = cells.UVAt(k2, j2);
    if (!ShowsSurface(a) || !ShowsSurface(b)) return 0.0;
    // Where an id pass exists, differing ids mark an object edge, which counts as no step.
    if (cells.Input().id.Present() && !SameIDPixel(cells.IDAt(k, j), cells.IDAt(k2, j2))) return 0.0;
    return PixelDistance(*a, *b);
}

// The area of a cell's search: [k - r, k + r) x [j - r, j + r) clipped to the cells.
struct CellArea {
    int32_t k0, k1, j0, j1;
};

CellArea AreaAround(const GlimmetGrabCells& cells, int32_t k, int32_t j, int32_t r) {
    // Half-open and clipped: k = 0, r = 2 in five columns gives columns [0, 2).
    return {std::max(k - r, 0), std::min(k + r, cells.Columns()), std::max(j - r, 0),
            std::min(j + r, cells.Rows())};
}

// The neighbour distances' cap: the largest, at most minToMax x the smallest and, with three or more,
// secondToMax x the second largest.
float CapOfNeighbours(std::vector<float> distances, float minToMax, float secondToMax) {
    // Zero or one distance returns before zeros are removed, so a single zero distance gives 0.
    // Example: {1, 2, 10} with minToMax 3 and secondToMax 4 gives a cap of 10, then min(10, 3) =
    // 3, then min(3, 8) = 3.
    if (distances.empty()) return kNoCap;
    if (distances.size() == 1) return distances.front();
    std::erase(distances, 0.0f);
    if (distances.empty()) return kNoCap;
    if (distances.size() == 1) return distances.front();
    std::sort(distances.begin(), distances.end());
    float cap = distances.back();
    if (minToMax != 0.0f) cap = std::min(cap, minToMax * distances.front());
    if (secondToMax != 0.0f && distances.size() >= 3)
        cap = std::min(cap, secondToMax * distances[distances.size() - 2]);
    return cap;
}

void FillFromPasses(TavrinGlimmetSampleData& g, const PF_PixelFloat& uv, const PF_PixelFloat* id) {
    g.refX = uv.red, g.refY = uv.green, g.refZ = uv.blue, g.refW = uv.alpha;
    if (id == nullptr) return;
    g.materialId.flag = 1;
    g.materialId.red = id->red, g.materialId.green = id->green, g.materialId.blue = id->blue;
    g.idAlpha = id->alpha;
}

TavrinGlimmetSampleData GlimmetSampleOf(const TavrinSampleBasicData& s, const PF_PixelFloat& uv,
                                        const PF_PixelFloat* id, int32_t meshGroup) {
    TavrinGlimmetSampleData g;
    g.red = s.red, g.green = s.green, g.blue = s.blue;
    g.alpha = s.weight;  // offset 12: the paint weight
    g.strength = s.alpha;
    g.operation = s.operation;
    g.meshGroup = meshGroup;
    FillFromPasses(g, uv, id);
    return g;
}

}  // namespace

const PF_PixelFloat* GlimmetPassView::At(int32_t x, int32_t y, int32_t stepX, int32_t stepY) const {
    if (pixels == nullptr || stepX <= 0 || stepY <= 0) return nullptr;
    // Layer coordinates are divided by the step to reach pass pixels, then the view's origin is
    // subtracted; anything outside the view is null.
    const int64_t px = int64_t(x / stepX) - originX, py = int64_t(y / stepY) - originY;
    if (px < 0 || py < 0 || px >= width || py >= height) return nullptr;
    return pixels + py * rowPixels + px;
}

// Picks the value with the smallest sum of absolute differences to all values; ties keep the
// earlier one, and no values gives 0. Example: {1, 2, 9} has sums 9, 8 and 15, so 2 is chosen.
float GetMostDominantValue(const float* values, int32_t count) {
    float best = 0.0f;
    double bestSum = kDominantSumLimit;
    for (int32_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (int32_t n = 0; n < count; ++n) sum += std::fabs(double(values[i]) - values[n]);
        if (sum < bestSum) best = values[i], bestSum = sum;
    }
    return best;
}

bool CompareSampleID(const TavrinGlimmetSampleData& a, const TavrinGlimmetSampleData& b) {
    // Samples without an id match only each other; two ids match when colour and idAlpha all
    // agree.
    if (a.materialId.flag == 0 || b.materialId.flag == 0) return a.materialId.flag == b.materialId.flag;
    return a.materialId.red == b.materialId.red && a.materialId.green == b.materialId.green &&
           a.materialId.blue == b.materialId.blue && a.idAlpha == b.idAlpha;
}

GlimmetGrabCells::GlimmetGrabCells(const GlimmetGrabInput& input) : m_input(input) {
    // Steps below 1 are raised to 1, which keeps CellCount and the pass lookups from dividing by
    // zero.
    m_input.stepX = std::max(1, m_input.stepX), m_input.stepY = std::max(1, m_input.stepY);
    m_columns = CellCount(m_input.rect.x0, m_input.rect.x1, m_input.stepX);
    m_rows = CellCount(m_input.rect.y0, m_input.rect.y1, m_input.stepY);
    const std::size_t count = std::size_t(m_columns) * std::size_t(m_rows);
    // Every per-cell array is sized before any pass, and each row has its own vector, so rows can
    // be filled without touching each other.
    m_uvSteps.assign(count, 0.0);
    m_samples.assign(count, nullptr);
    m_rowSamples.resize(std::size_t(m_rows));
}

const PF_PixelFloat* GlimmetGrabCells::UVAt(int32_t k, int32_t j) const {
    return m_input.uv.At(LayerX(k), LayerY(j), m_input.stepX, m_input.stepY);
}

const PF_PixelFloat* GlimmetGrabCells::IDAt(int32_t k, int32_t j) const {
    return m_input.id.At(LayerX(k), LayerY(j), m_input.stepX, m_input.stepY);
}

std::vector<TavrinGlimmetSampleData> GlimmetGrabCells::Collect() const {
    std::vector<TavrinGlimmetSampleData> all;
    for (const auto& row : m_rowSamples) all.insert(all.end(), row.begin(), row.end());
    return all;
}

int GlimmetLineRadiiScanHor(GlimmetGrabCells& cells, int32_t j) {
    const int32_t n = cells.Columns();
    // The last column has no right neighbour and copies its left neighbour's step; a single column
    // keeps 0.
    for (int32_t k = 0; k + 1 < n; ++k) cells.UVStep(k, j) = StepBetween(cells, k, j, k + 1, j);
    if (n >= 2) cells.UVStep(n - 1, j) = cells.UVStep(n - 2, j);
    return 0;
}

int GlimmetLineRadiiScanVer(GlimmetGrabCells& cells, int32_t k) {
    const int32_t n = cells.Rows();
    for (int32_t j = 0; j + 1 < n; ++j)
        cells.UVStep(k, j) = std::max(cells.UVStep(k, j), StepBetween(cells, k, j, k, j + 1));
    if (n >= 2) cells.UVStep(k, n - 1) = cells.UVStep(k, n - 2);
    return 0;
}

int GlimmetGrabLine(GlimmetGrabCells& cells, int32_t j) {
    const GlimmetGrabInput& in = cells.Input();
    std::vector<TavrinGlimmetSampleData>& row = cells.RowSamples(j);
    std::vector<int32_t> columns;
    for (int32_t k = 0; k < cells.Columns(); ++k) {
        // The stroke grid is addressed by layer coordinates with gridWidth cells a row.
        const int64_t place = int64_t(cells.LayerX(k)) + int64_t(cells.LayerY(j)) * in.gridWidth;
        const TavrinSampleBasicData* s = in.stroke.At(place);
        const PF_PixelFloat* uv = cells.UVAt(k, j);
        // Only cells that have a stroke sample and show a surface produce a glimmet sample.
        if (s == nullptr || !ShowsSurface(uv)) continue;
        row.push_back(GlimmetSampleOf(*s, *uv, cells.IDAt(k, j), in.meshGroup));
        columns.push_back(k);
    }
    // Linked once the row is complete: its samples no longer move.
    for (std::size_t i = 0; i < row.size(); ++i) cells.Link(columns[i], j, &row[i]);
    return 0;
}

float GetAreaRadOverreach(const GlimmetGrabCells& cells, int32_t k, int32_t j, int32_t scanRadius,
                          float minToMaxRatio, float secondToMaxRatio) {
    const TavrinGlimmetSampleData* centre = cells.Sample(k, j);
    if (centre == nullptr) return 0.0f;
    const int32_t slots[4][2] = {{k + 1, j}, {k - 1, j}, {k, j + 1}, {k, j - 1}};
    std::vector<float> distances;
    for (const auto& slot : slots) {
        const TavrinGlimmetSampleData* n = cells.Sample(slot[0], slot[1]);
        if (n != nullptr && CompareSampleID(*centre, *n)) distances.push_back(RefDistance(*centre, *n));
    }
    float cap = CapOfNeighbours(std::move(distances), minToMaxRatio, secondToMaxRatio);
    const CellArea area = AreaAround(cells, k, j, scanRadius);
    for (int32_t y = area.j0; y < area.j1; ++y)
        for (int32_t x = area.k0; x < area.k1; ++x) {
            // Cells within a Manhattan distance of 1 are the centre and its four slots, which were
            // measured above.
            if (std::abs(x - k) + std::abs(y - j) <= 1) continue;  // the centre and its four slots
            const TavrinGlimmetSampleData* other = cells.Sample(x, y);
            if (other == nullptr || !CompareSampleID(*centre, *other)) continue;
            const float d = RefDistance(*centre, *other);
            // Zero distances, from cells at the centre's own coordinates, never lower the cap.
            if (d != 0.0f) cap = std::min(cap, d);
        }
    // The sentinel survives only when nothing was measured, and then the result is 0.
    return cap == kNoCap ? 0.0f : cap;
}

float GetAreaUVDiffAverage(const GlimmetGrabCells& cells, int32_t k, int32_t j, int32_t scanRadius,
                           const TavrinGlimmetSampleData& material) {
    const bool byObject = material.materialId.flag != 0;
    // A sample with a material id cannot be matched by object without an id pass, so the result is
    // 0.
    if (byObject && !cells.Input().id.Present()) return 0.0f;
    const CellArea area = AreaAround(cells, k, j, scanRadius);
    std::vector<float> steps;
    for (int32_t y = area.j0; y < area.j1; ++y)
        for (int32_t x = area.k0; x < area.k1; ++x) {
            const double step = cells.UVStep(x, y);
            if (step == 0.0) continue;
            if (byObject) {
                const PF_PixelFloat* id = cells.IDAt(x, y);
                // Unlike CompareSampleID, only the id colour is compared here, not idAlpha.
                if (id == nullptr || id->red != material.materialId.red ||
                    id->green != material.materialId.green || id->blue != material.materialId.blue)
                    continue;
            }
            steps.push_back(float(step));
        }
    return GetMostDominantValue(steps.data(), int32_t(steps.size()));
}

int GlimmetLinePostProcess(GlimmetGrabCells& cells, int32_t j) {
    const GlimmetGrabTuning& t = cells.Input().tuning;
    for (int32_t k = 0; k < cells.Columns(); ++k) {
        TavrinGlimmetSampleData* g = cells.Sample(k, j);
        if (g == nullptr) continue;
        // Layer coordinates are stored truncated to 16 bits.
        g->cellX = int16_t(cells.LayerX(k)), g->cellY = int16_t(cells.LayerY(j));
        const float r1 = GetAreaRadOverreach(cells, k, j, t.overreachScanRadius, t.overreachMinToMaxRatio,
                                             t.overreachSecondToMaxRatio);
        const float r2 = GetAreaUVDiffAverage(cells, k, j, t.mfdScanRadius, *g);
        // Example: r1 0.02, r2 0.01, mfdLimitFactor 3 and radiusMultiplier 2 give a = 0.03 and b =
        // 0.04, so r = 0.03. When r2 is 0, a is 0, so r becomes kSmallestRadius.
        const float a = r2 * t.mfdLimitFactor;
        const float b = (r1 != 0.0f ? r1 : r2) * t.radiusMultiplier;
        float r = std::min(a, b);
        if (r == 0.0f) r = a;
        if (r == 0.0f) r = kSmallestRadius;
        g->radius = r, g->radiusSquared = r * r;
    }
    return 0;
}

GlimmetGrabResult GrabStrokeGlimmetSide(const GlimmetGrabInput& input, int32_t drawOperation,
                                        const RowPassDriver& rows) {
    GlimmetGrabResult result;
    // Operations outside 1 to 4 return an empty result with its default error.
    if (drawOperation < kDrawOpDraw || drawOperation > kDrawOpUnPaint) return result;
    GlimmetGrabCells cells(input);
    // An empty grid or a missing UV pass likewise returns an empty result.
    if (cells.Columns() == 0 || cells.Rows() == 0 || !input.uv.Present()) return result;
    using Pass = int (*)(GlimmetGrabCells&, int32_t);
    const struct {
        Pass pass;
        int32_t count;
    } passes[] = {{GlimmetLineRadiiScanHor, cells.Rows()},
                  {GlimmetLineRadiiScanVer, cells.Columns()},
                  {GlimmetGrabLine, cells.Rows()},
                  {GlimmetLinePostProcess, cells.Rows()}};
    for (const auto& p : passes) {
        // Each pass covers its own number of rows or columns, and the first nonzero result stops
        // the remaining passes.
        result.error =
            rows(p.count, [&](const RowPassCall& call) { return PF_Err(p.pass(cells, call.index)); });
        if (result.error != 0) break;
    }
    // Samples are collected even after an error, so a failed run can return whatever rows were
    // already gathered.
    result.samples = cells.Collect();
    return result;
}

}  // namespace tavrin
