#include "FramePaintRender.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "PixelIO.h"
#include "ae/AE_Effect.h"

namespace tavrin {

namespace {

// A sample coordinate to an output column or row: with a step, only whole quotients are drawn.
bool ToOutput(int32_t v, int32_t step, int32_t origin, int32_t& out) {
    if (step == 1) {
        out = v - origin;
        return true;
    }
    const float q = float(v) / float(step);
    if (q != std::floor(q)) return false;
    out = int32_t(q) - origin;
    return true;
}

// Where one sample lands: its output pixel and its grid place. Consecutive samples of a row usually are
// consecutive pixels, so the walker then steps instead of recomputing.
template <class Pixel>
class SampleWalker {
  public:
    explicit SampleWalker(const FramePaintPass& pass) : m_pass(pass), m_grid(*pass.grid) {}

    template <class Sample>
    bool Locate(const Sample& s) {
        const FramePaintTarget& t = m_pass.target;
        int32_t px, py;
        if (!ToOutput(s.x, m_grid.xStep, t.originX, px) || !ToOutput(s.y, m_grid.yStep, t.originY, py))
            return false;
        if (px < 0 || py < 0 || px >= t.width || py >= t.height) return false;
        if (py == m_lastRow && px == int64_t(m_lastColumn) + 1) {
            ++m_pixel;
            m_place += m_grid.xStep;
        } else {
            m_pixel = reinterpret_cast<Pixel*>(static_cast<char*>(t.data) + t.rowBytes * py) + px;
            m_place = GetGridPlaceByCoordinatesWithStep(t.originX + px, t.originY + py, m_grid);
        }
        m_lastColumn = px;
        m_lastRow = py;
        return true;
    }
    Pixel& PixelRef() const { return *m_pixel; }
    int64_t Place() const { return m_place; }
    bool InGrid() const { return m_grid.Contains(m_place); }

  private:
    const FramePaintPass& m_pass;
    const FramePaintGridInfo& m_grid;
    Pixel* m_pixel = nullptr;
    int64_t m_place = 0;
    // Impossible positions: the first sample can never pass for the right neighbour of the last one.
    int32_t m_lastColumn = std::numeric_limits<int32_t>::min();
    int32_t m_lastRow = std::numeric_limits<int32_t>::min();
};

// Whether the grid lets this sample draw its pixel: without a grid every sample draws; with one, only the
// sample its cell holds, so two samples of one pixel never reach two threads.
template <class Sample>
bool OwnsCell(const Sample* const* cells, const FramePaintGridInfo& grid, int64_t place, const Sample* s,
              bool inGrid) {
    if (cells == nullptr) return true;
    return inGrid && cells[place - grid.basePlace] == s;
}

struct PaintTerms {
    float F = 0, H = 0, E = 0, I = 0;
};

// The weights of one painted pixel over O with the fill sample g (may be null).
PaintTerms PaintWeights(const FramePaintPass& pass, const TavrinFrameSampleData& s, const PF_PixelFloat& O,
                        const TavrinFillSampleData* g) {
    PaintTerms t;
    float K = s.keepWeight * O.alpha;
    t.E = O.alpha * s.restoreWeight;
    if (pass.paintShown) {
        t.F = s.paintWeight * s.alpha;
    } else if (s.paintWeight != 0.0f && s.paintWeight < 1.0f) {
        // Hidden paint shows the layer as if the paint's share were not there.
        K = K / std::min(1.0f, 1.0f - s.paintWeight);
        t.E = 0.0f;
    }
    t.H = pass.compositeOverInput ? K : 0.0f;
    if (g == nullptr || !pass.fillShown) return t;
    float J = 0.0f;
    if (!pass.fillUnmatted) {
        J = g->alpha * g->weight;
    } else {
        if (g->weight == 0.0f) return t;
        J = g->alpha;
        if (J != 0.0f) t.H = 0.0f;
    }
    if (J != 0.0f) {
        t.I = std::min(J, 1.0f - (t.E + t.F));
        t.H = t.H * (1.0f - t.I);
    }
    return t;
}

// The pixel rule of frame paint: alpha T = F + H + E + I, colour the weighted mean; T = 0 leaves O.
bool CompositePaint(const PaintTerms& t, const TavrinFrameSampleData& s, const TavrinFillSampleData* g,
                    PF_PixelFloat& O) {
    const float T = t.F + t.H + t.E + t.I;
    if (T == 0.0f) return false;
    const float O_red = O.red, O_green = O.green, O_blue = O.blue;
    float r = 0, gr = 0, b = 0;
    const auto add = [&](float w, float cr, float cg, float cb) {
        if (w == 0.0f) return;
        r += w * cr, gr += w * cg, b += w * cb;
    };
    add(t.F, s.red, s.green, s.blue);
    add(t.H, O_red, O_green, O_blue);
    add(t.E, O_red, O_green, O_blue);
    if (g != nullptr) add(t.I, g->red, g->green, g->blue);
    O = {T, r / T, gr / T, b / T};
    return true;
}

// Walks the samples of one chunk: polls the abort, places each sample and hands on only those whose cell
// it owns (a duplicate pixel's other samples are skipped), so no two threads write one pixel.
template <class Pixel, class Sample, class PerSample>
int WalkChunk(const FramePaintPass& pass, std::span<const Sample> samples, const Sample* const* cells,
              int64_t i, int64_t n, PerSample perSample) {
    const FramePaintGridInfo& grid = *pass.grid;
    const SampleChunk chunk = GetSampleChunk(i, n, int64_t(samples.size()));
    SampleWalker<Pixel> walker(pass);
    for (int64_t k = chunk.first; k < chunk.end; ++k) {
        if (pass.abort != nullptr && pass.abort->load(std::memory_order_relaxed)) return PF_Interrupt_CANCEL;
        const Sample& s = samples[size_t(k)];
        if (!walker.Locate(s)) continue;
        const bool inGrid = walker.InGrid();
        if (!OwnsCell<Sample>(cells, grid, walker.Place(), &s, inGrid)) continue;
        perSample(s, walker, inGrid);
    }
    return PF_Err_NONE;
}

template <class Pixel>
int PaintChunk(const FramePaintPass& pass, int64_t i, int64_t n) {
    const FramePaintGridInfo& grid = *pass.grid;
    return WalkChunk<Pixel>(
        pass, std::span<const TavrinFrameSampleData>(grid.framePaintSamples), grid.framePaintGrid, i, n,
        [&](const TavrinFrameSampleData& s, SampleWalker<Pixel>& walker, bool inGrid) {
            const TavrinFillSampleData* g = nullptr;
            if (grid.fillGrid != nullptr && inGrid) {
                // The fill under paint is composited here and skipped by the fill pass.
                g = std::exchange(grid.fillGrid[walker.Place() - grid.basePlace], nullptr);
            }
            PF_PixelFloat O = PixelIO<Pixel>::Load(walker.PixelRef());
            if (s.paintWeight == 0.0f && s.keepWeight == 0.0f && s.restoreWeight == 0.0f &&
                (g == nullptr || g->weight == 0.0f)) {
                O.alpha = 0.0f;
                PixelIO<Pixel>::Store(walker.PixelRef(), O);
                return;
            }
            if (CompositePaint(PaintWeights(pass, s, O, g), s, g, O))
                PixelIO<Pixel>::Store(walker.PixelRef(), O);
        });
}

// The pixel rule of fill: B = the fill's alpha (times its weight unless unmatted), clamped; over.
bool CompositeFill(const FramePaintPass& pass, const TavrinFillSampleData& s, PF_PixelFloat& O) {
    const float w = s.weight;
    if (w == 0.0f) return false;
    const float a = pass.fillUnmatted ? s.alpha : s.alpha * w;
    const float B = std::clamp(a, 0.0f, 1.0f);
    if (B == 0.0f) return false;
    if (B < 1.0f && O.alpha != 0.0f) {
        O = {1.0f - (1.0f - O.alpha) * (1.0f - B), s.red * B + O.red * (1.0f - B),
             s.green * B + O.green * (1.0f - B), s.blue * B + O.blue * (1.0f - B)};
    } else {
        O = {B, s.red, s.green, s.blue};
    }
    return true;
}

// An emptied cell was taken by the frame-paint pass; another sample's cell is a duplicate's.
template <class Pixel>
int FillChunk(const FramePaintPass& pass, int64_t i, int64_t n) {
    const FramePaintGridInfo& grid = *pass.grid;
    return WalkChunk<Pixel>(pass, std::span<const TavrinFillSampleData>(grid.fillSamples), grid.fillGrid, i,
                            n, [&](const TavrinFillSampleData& s, SampleWalker<Pixel>& walker, bool) {
                                PF_PixelFloat O = PixelIO<Pixel>::Load(walker.PixelRef());
                                if (CompositeFill(pass, s, O)) PixelIO<Pixel>::Store(walker.PixelRef(), O);
                            });
}

// The depth is chosen once per chunk, never per pixel.
template <template <class> class Chunk>
int ByDepth(const FramePaintPass& pass, int64_t i, int64_t n) {
    if (pass.grid == nullptr || pass.target.data == nullptr) return PF_Err_NONE;
    switch (pass.target.depth) {
        case 1:
            return Chunk<PF_Pixel>::Run(pass, i, n);
        case 2:
            return Chunk<PF_Pixel16>::Run(pass, i, n);
        case 3:
            return Chunk<PF_PixelFloat>::Run(pass, i, n);
        default:
            return PF_Err_NONE;
    }
}

template <class Pixel>
struct PaintPass {
    static int Run(const FramePaintPass& p, int64_t i, int64_t n) { return PaintChunk<Pixel>(p, i, n); }
};
template <class Pixel>
struct FillPass {
    static int Run(const FramePaintPass& p, int64_t i, int64_t n) { return FillChunk<Pixel>(p, i, n); }
};

}  // namespace

int RenderFramePaint(const FramePaintPass& pass, int64_t i, int64_t n) {
    return ByDepth<PaintPass>(pass, i, n);
}

int RenderFrameFill(const FramePaintPass& pass, int64_t i, int64_t n) {
    return ByDepth<FillPass>(pass, i, n);
}

}  // namespace tavrin
