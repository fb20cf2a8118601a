#include "GlimmetStages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "GlimmetNeighbourDistances.h"
#include "PixelIO.h"
#include "foundation/CpuFeatures.h"

namespace tavrin {

namespace {

constexpr PF_PixelFloat kTransparent{0, 0, 0, 0};
// Edge smoothing: the centre weighs 1 - 0.8888888888 (single precision), each neighbour 0.140625.
constexpr float kCentreWeight = 1.0f - 0.8888888888f;
constexpr float kNeighbourWeight = 0.140625f;

// Whether the ID pass names another object at pixels a and b: not both empty, and a channel differs.
bool DifferID(const PF_PixelFloat& a, const PF_PixelFloat& b) {
    if (a.alpha == 0 && b.alpha == 0) return false;
    return !CheckRGBADiffForThreshold(a, b, 0, 0, 0, 0);
}

// Whether a pixel, neither in the outermost columns nor on the outermost rows, lies on an object edge of the
// ID pass: single-pixel edges look down and right, double-pixel edges also up and left. The edge rows are
// read from the row once.
class ObjectEdgeTest {
  public:
    ObjectEdgeTest(const GlimmetStage3Row& row, bool doublePixel)
        : m_above(row.edges[0]), m_centre(row.edges[1]), m_below(row.edges[2]), m_doublePixel(doublePixel) {}

    bool EdgeAADetect(int32_t x) const {
        const PF_PixelFloat& c = m_centre[x];
        if (DifferID(c, m_below[x]) || DifferID(c, m_centre[x + 1])) return true;
        return m_doublePixel && (DifferID(c, m_above[x]) || DifferID(c, m_centre[x - 1]));
    }

  private:
    const PF_PixelFloat* m_above;
    const PF_PixelFloat* m_centre;
    const PF_PixelFloat* m_below;
    bool m_doublePixel;
};

// Coverage edges of the UV pass (alpha above 0 on one side only) are found 64 pixels at a time, one bit a
// pixel: a pixel's compares with its neighbours become a few word operations, and each pixel's coverage is
// tested once a row rather than once for each neighbour that looks at it.
constexpr int32_t kCoverageWord = 64;

// Bit i: pixel first + i of a pass row has alpha above 0 (not NaN); no bit past the row's end.
uint64_t CoveredBits(const PF_PixelFloat* row, int32_t first, int32_t width) {
    const int32_t count = std::min(kCoverageWord, width - first);
    uint64_t bits = 0;
    int32_t i = 0;
#if defined(__SSE2__)
    // The alphas of four pixels in one register, compared at once.
    const __m128 zero = _mm_setzero_ps();
    for (; i + 4 <= count; i += 4) {
        const float* p = &row[first + i].alpha;
        const __m128 alphas = _mm_shuffle_ps(_mm_unpacklo_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4)),
                                             _mm_unpacklo_ps(_mm_loadu_ps(p + 8), _mm_loadu_ps(p + 12)),
                                             _MM_SHUFFLE(1, 0, 1, 0));
        bits |= uint64_t(unsigned(_mm_movemask_ps(_mm_cmpgt_ps(alphas, zero)))) << i;
    }
#endif
    for (; i < count; ++i) bits |= uint64_t(row[first + i].alpha > 0.0f) << i;
    return bits;
}

// The kept rows (null where none) of pass rows y - 1, y and y + 1 of `width` pixels: those kept already as
// they are, the others read by fill(pass row, width, kept row) into kept rows that hold none of the three.
// A kept row type has the members `pass` and `width`.
template <class Kept, class Fill>
void KeepRows(Kept (&rows)[3], const PF_PixelFloat* const (&pass)[3], int32_t width, const Kept* (&kept)[3],
              Fill&& fill) {
    const auto taken = [&](const Kept& r) { return &r == kept[0] || &r == kept[1] || &r == kept[2]; };
    for (int32_t dy = 0; dy < 3; ++dy) {
        kept[dy] = nullptr;
        for (const Kept& r : rows)
            if (pass[dy] != nullptr && r.pass == pass[dy] && r.width == width) kept[dy] = &r;
    }
    for (int32_t dy = 0; dy < 3; ++dy) {
        if (pass[dy] == nullptr || kept[dy] != nullptr) continue;
        Kept& free = *std::find_if(rows, rows + 3, [&](const Kept& r) { return !taken(r); });
        fill(pass[dy], width, free);
        free.pass = pass[dy], free.width = width;
        kept[dy] = &free;
    }
}

// Reads the coverage of a whole pass row into a kept row.
void KeepCoverageRow(const PF_PixelFloat* pass, int32_t width, GlimmetCoverageRows::Row& kept) {
    kept.words.resize(std::size_t((width + kCoverageWord - 1) / kCoverageWord));
    for (int32_t first = 0; first < width; first += kCoverageWord)
        kept.words[std::size_t(first / kCoverageWord)] = CoveredBits(pass, first, width);
}

// The coverage edges of a row, a word of pixels at a time from column 0: bit i of a word tells whether pixel
// first + i lies on an edge (single-pixel edges look down and right, double-pixel edges also up and left).
// Only the bits of pixels neither in the outermost columns nor on the outermost rows mean anything. The
// coverage of the three pass rows comes from the rows the thread keeps when it keeps any.
class CoverageEdgeWords {
  public:
    CoverageEdgeWords(const GlimmetStage3Row& row, bool doublePixel)
        : m_row(row), m_doublePixel(doublePixel) {
        for (const GlimmetCoverageRows::Row*& kept : m_kept) kept = nullptr;
        if (row.coverageRows != nullptr)
            KeepRows(row.coverageRows->rows, row.edges, row.width, m_kept, KeepCoverageRow);
        m_centre = Covered(1, 0);
    }

    /// The edges of the word from `first`; words are asked for in order.
    uint64_t Next(int32_t first) {
        const uint64_t after = first + kCoverageWord < m_row.width ? Covered(1, first + kCoverageWord) : 0;
        const uint64_t right = (m_centre >> 1) | (after << (kCoverageWord - 1));
        uint64_t edges = (m_centre ^ Covered(2, first)) | (m_centre ^ right);
        if (m_doublePixel) {
            const uint64_t left = (m_centre << 1) | (m_before >> (kCoverageWord - 1));
            edges |= (m_centre ^ Covered(0, first)) | (m_centre ^ left);
        }
        m_before = m_centre, m_centre = after;
        return edges;
    }

  private:
    /// The coverage of the word from `first` of pass row y - 1 + dy.
    uint64_t Covered(int32_t dy, int32_t first) const {
        const GlimmetCoverageRows::Row* kept = m_kept[dy];
        return kept != nullptr ? kept->words[std::size_t(first / kCoverageWord)]
                               : CoveredBits(m_row.edges[dy], first, m_row.width);
    }

    const GlimmetStage3Row& m_row;
    bool m_doublePixel;
    const GlimmetCoverageRows::Row* m_kept[3];
    uint64_t m_before = 0;  ///< the coverage of the word before, none before column 0
    uint64_t m_centre = 0;  ///< the coverage of the word asked for next
};

// The weighted mean of the 3 x 3 neighbourhood: alpha over all weights, colour over the covered ones.
PF_PixelFloat Smoothed(const GlimmetStage3Row& row, int32_t x) {
    float total = 0, covered = 0;
    PF_PixelFloat sum{0, 0, 0, 0};
    for (int dy = 0; dy < 3; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const float w = (dy == 1 && dx == 0) ? kCentreWeight : kNeighbourWeight;
            const PF_PixelFloat& p = row.rows[dy][x + dx];
            total += w;
            if (p.alpha == 0) continue;
            covered += w;
            sum.alpha += w * p.alpha, sum.red += w * p.red, sum.green += w * p.green, sum.blue += w * p.blue;
        }
    PF_PixelFloat result = row.rows[1][x];
    result.alpha = total != 0 ? sum.alpha / total : 0;
    if (covered != 0)
        result.red = sum.red / covered, result.green = sum.green / covered, result.blue = sum.blue / covered;
    return result;
}

// What stage 3 writes a row's pixels from and to, read from the row once: an 8-bit store may alias it.
template <class Pixel>
struct Stage3Pixels {
    explicit Stage3Pixels(const GlimmetStage3Row& row)
        : records(row.records),
          results(row.results),
          painted(row.rows[1]),
          background(row.compositeOverInput ? static_cast<const Pixel*>(row.background) : nullptr),
          output(static_cast<Pixel*>(row.output)) {}

    /// Pixel x: the glimmet result, smoothed where smooth(x) says so; else the background when paint is
    /// composited over the input, or transparent.
    template <class Smooth>
    void Stage3ConvertResultPixelToOutput(const GlimmetStage3Row& row, int32_t x,
                                          const Smooth& smooth) const {
        // Each store apart: a choice between the two pixels would copy the one chosen through memory.
        if (HasResult(x)) {
            if (smooth(x))
                PixelIO<Pixel>::ConvertResultPixelToOutput(output[x], Smoothed(row, x));
            else
                PixelIO<Pixel>::ConvertResultPixelToOutput(output[x], painted[x]);
        } else if (background != nullptr)
            output[x] = background[x];
        else
            PixelIO<Pixel>::ConvertResultPixelToOutput(output[x], kTransparent);
    }

    /// Whether a sample hit pixel x in stage 1: one bit of the row's words where stage 1 wrote them (a 1080p
    /// frame's records are 66 MB to read for two bytes each), else the record's flags.
    bool HasResult(int32_t x) const {
        if (results != nullptr)
            return ((results[uint32_t(x) / kGlimmetResultBitsPerWord] >>
                     (uint32_t(x) % kGlimmetResultBitsPerWord)) &
                    1) != 0;
        return records[x].hit || records[x].stage2Written;
    }

    const GlimmetPixelRecord* records;
    const uint64_t* results;       ///< null: the records tell
    const PF_PixelFloat* painted;  ///< the second intermediate image's row
    const Pixel* background;       ///< null: transparent where no paint lies
    Pixel* output;
};

// Paint on the outermost rows and columns shows unsmoothed: its neighbourhood is not whole. The edge test's
// kind is fixed for the row, so it is chosen once, not at each pixel.
template <class Pixel, bool kEdgeIsID>
void Stage3Row(const GlimmetStage3Row& row) {
    const Stage3Pixels<Pixel> pixels(row);
    const auto mode = EdgeAntiAliasing(row.edgeAntiAliasing);
    const bool edges = mode == EdgeAntiAliasing::kSinglePixel || mode == EdgeAntiAliasing::kDoublePixel;
    const auto unsmoothed = [](int32_t) { return false; };
    if (!row.interior || !edges || row.width < 3) {
        for (int32_t x = 0; x < row.width; ++x) pixels.Stage3ConvertResultPixelToOutput(row, x, unsmoothed);
        return;
    }
    const bool doublePixel = mode == EdgeAntiAliasing::kDoublePixel;
    const int32_t last = row.width - 1;
    pixels.Stage3ConvertResultPixelToOutput(row, 0, unsmoothed);
    if constexpr (kEdgeIsID) {
        const ObjectEdgeTest edges(row, doublePixel);
        const auto onEdge = [&edges](int32_t x) { return edges.EdgeAADetect(x); };
        for (int32_t x = 1; x < last; ++x) pixels.Stage3ConvertResultPixelToOutput(row, x, onEdge);
    } else {
        CoverageEdgeWords words(row, doublePixel);
        for (int32_t first = 0; first < last; first += kCoverageWord) {
            const uint64_t edgeBits = words.Next(first);
            const auto onEdge = [&](int32_t x) { return ((edgeBits >> (x - first)) & 1) != 0; };
            for (int32_t x = std::max(first, 1); x < std::min(first + kCoverageWord, last); ++x)
                pixels.Stage3ConvertResultPixelToOutput(row, x, onEdge);
        }
    }
    pixels.Stage3ConvertResultPixelToOutput(row, last, unsmoothed);
}

template <class Pixel>
void Stage3Row(const GlimmetStage3Row& row) {
    if (row.edgeIsID)
        Stage3Row<Pixel, true>(row);
    else
        Stage3Row<Pixel, false>(row);
}

}  // namespace

void RenderGlimmetPixel(std::span<const TavrinGlimmetSampleData* const> samples, const PF_PixelFloat& source,
                        bool compositeOverInput, GlimmetPixelRecord& record) {
    GlimmetPixelComposite pixel(source, compositeOverInput, record);
    for (const TavrinGlimmetSampleData* sample : samples)
        pixel.Add(sample->operation, &sample->red, sample->strength, sample->distance);
}

namespace {

// The pass pixels of a run of columns and of one column on each side, on rows y - 1, y and y + 1: pass
// column first - 1 + i on row y - 1 + dy has its UVW in double precision at [dy][i], or +infinity there when
// it is not usable or lies outside the pass. Stage 1 fills one block after another along the row, so each
// pass pixel is tested and converted about three times (once for each row that sees it) rather than nine.
// Where the three rows of a block lie, one array per coordinate.
using BlockRows = NeighbourRows;

struct PassBlock {
    static constexpr int32_t kColumns = GlimmetStage1Batch::kColumns;
    static constexpr double kUnusable = HUGE_VAL;
    int32_t first = 0;
    // Apart, one array per coordinate, so that the distances of a block are worked out several at a time;
    // unusable columns after the run, so that any count of pixels is worked out in whole groups. Each row's
    // arrays lie in the pass row kept in double precision, or else in the block's own room.
    BlockRows rows;
    double room[3][3][kColumns + 1 + kNeighbourEntriesAfter];  // [dy][coordinate][i]
    // Without an ID pass: the smallest squared distance from pixel first + i to a usable neighbour
    // (diagonals count half), kNone when there is none; entries from [count] on are a group's spare lanes.
    double shortest[kColumns + kNeighbourEntriesAfter];
    // Likewise: the search radius, the root of the shortest distance (0 where there is none).
    float radius[kColumns + kNeighbourEntriesAfter];
    bool Usable(int32_t dy, int32_t i) const { return rows.u[dy][i] != kUnusable; }
};

constexpr double kNone = kNoNeighbour;

// Whether every channel is finite: x - x is +0 (no bit set) for a finite x and NaN for an infinity or NaN.
// The four differences are taken at once, and tested as two 64-bit words: one test in place of four.
bool AllFinite(const PF_PixelFloat& p) {
    using Lanes = float __attribute__((vector_size(16)));
    static_assert(sizeof(Lanes) == sizeof(PF_PixelFloat));
    Lanes lanes;
    std::memcpy(&lanes, &p, sizeof lanes);
    const Lanes difference = lanes - lanes;
    uint64_t bits[2];
    std::memcpy(bits, &difference, sizeof bits);
    return (bits[0] | bits[1]) == 0;
}

bool Usable(const PF_PixelFloat& p) {
    return p.alpha != 0 && AllFinite(p);
}

// The squared distance between column i of row dy and column j of row ey. An unusable pixel's infinity
// makes it infinite from a usable one, so that it never is the shortest.
double SquaredDistance(const PassBlock& block, int32_t dy, int32_t i, int32_t ey, int32_t j) {
    const BlockRows& r = block.rows;
    const double du = r.u[dy][i] - r.u[ey][j], dv = r.v[dy][i] - r.v[ey][j], dw = r.w[dy][i] - r.w[ey][j];
    return du * du + dv * dv + dw * dw;
}

// Two lanes of doubles, the build for any CPU.
struct TwoLanes {
    using V = double __attribute__((vector_size(16)));
    static constexpr int32_t kLanes = 2;
    static V Splat(double x) { return V{x, x}; }
    static V Load(const double* at) {
        V lanes;
        std::memcpy(&lanes, at, sizeof lanes);
        return lanes;
    }
    static void Store(V lanes, double* at) { std::memcpy(at, &lanes, sizeof lanes); }
    // std::min(than, d) in each lane: d only when it is less (so a NaN never wins, as with std::min). That
    // is minpd's own rule, which the compiler does not see in every such select.
    static V Smaller(V than, V d) {
#if defined(__SSE2__)
        return _mm_min_pd(d, than);
#else
        return d < than ? d : than;
#endif
    }
    static V Root(V x) {
#if defined(__SSE2__)
        return _mm_sqrt_pd(x);
#else
        return V{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
    }
    // Both rounded to float at once.
    static void StoreFloats(V x, float* at) {
#if defined(__SSE2__)
        _mm_storel_pi(reinterpret_cast<__m64*>(at), _mm_cvtpd_ps(x));
#else
        at[0] = float(x[0]), at[1] = float(x[1]);
#endif
    }
};

// The search radius of a shortest squared distance: its root, 0 where there is none (the root of 0 is 0).
float SearchRadius(double shortest) {
    return shortest == kNone ? 0.0f : float(std::sqrt(shortest));
}

void FindShortest(PassBlock& block, int32_t count, const KeptDistances* above, KeptDistances* below,
                  GlimmetLanes lanes) {
#if TAVRIN_STAGES_AVX2
    if (lanes != GlimmetLanes::kTwo && CpuRunsAvx2())
        return FindNeighbourDistancesAvx2(block.rows, block.first, count, above, below, block.shortest,
                                          block.radius);
#endif
    FindShortestIn<TwoLanes>(block.rows, block.first, count, above, below, block.shortest, block.radius);
}

// Where a run of pass columns goes in double precision: one array per coordinate.
struct PassRowView {
    double* u;
    double* v;
    double* w;
};

#if defined(__SSE2__)
// Four floats into entries 0 to 3 of an array, in double precision (exactly).
void StoreAsDoubles(__m128 lanes, double* to) {
    _mm_storeu_pd(to, _mm_cvtps_pd(lanes));
    _mm_storeu_pd(to + 2, _mm_cvtps_pd(_mm_movehl_ps(lanes, lanes)));
}

// Pass pixels p[0..3] into entries i to i + 3 of the view, four at once: the pixels are turned into one lane
// set per channel, and Usable is taken lane by lane (alpha not 0, and x - x is 0 for every channel, as in
// AllFinite); unusable lanes take kUnusable.
void FillFour(const PF_PixelFloat* p, int32_t i, const PassRowView& to) {
    __m128 alpha = _mm_loadu_ps(&p[0].alpha), red = _mm_loadu_ps(&p[1].alpha),
           green = _mm_loadu_ps(&p[2].alpha), blue = _mm_loadu_ps(&p[3].alpha);
    _MM_TRANSPOSE4_PS(alpha, red, green, blue);
    // A sum of the differences is 0 only when every one is: a NaN among them makes it NaN.
    const __m128 differences = _mm_add_ps(_mm_add_ps(_mm_sub_ps(alpha, alpha), _mm_sub_ps(red, red)),
                                          _mm_add_ps(_mm_sub_ps(green, green), _mm_sub_ps(blue, blue)));
    const __m128 zero = _mm_setzero_ps();
    const __m128 usable = _mm_and_ps(_mm_cmpneq_ps(alpha, zero), _mm_cmpeq_ps(differences, zero));
    const __m128 unusable = _mm_andnot_ps(usable, _mm_set1_ps(float(PassBlock::kUnusable)));
    StoreAsDoubles(_mm_or_ps(_mm_and_ps(usable, red), unusable), &to.u[i]);
    StoreAsDoubles(_mm_or_ps(_mm_and_ps(usable, green), unusable), &to.v[i]);
    StoreAsDoubles(_mm_or_ps(_mm_and_ps(usable, blue), unusable), &to.w[i]);
}
#endif

void FillOne(const PF_PixelFloat& p, int32_t i, const PassRowView& to) {
    const bool usable = Usable(p);
    to.u[i] = usable ? p.red : PassBlock::kUnusable;
    to.v[i] = usable ? p.green : PassBlock::kUnusable;
    to.w[i] = usable ? p.blue : PassBlock::kUnusable;
}

void FillUnusable(int32_t from, int32_t to, const PassRowView& view) {
    for (int32_t i = from; i < to; ++i) view.u[i] = view.v[i] = view.w[i] = PassBlock::kUnusable;
}

// Pass columns first - 1 to first + count + 1 of a pass row (null: none) into entries 0 to count + 1 +
// kNeighbourEntriesAfter of the// view; columns outside the pass are unusable. The view is a copy, so that
// the stores cannot move it.
void FillPassRun(const PF_PixelFloat* uvRow, int32_t width, int32_t first, int32_t count, PassRowView to) {
    // Entries [from, end) lie inside the pass.
    const int32_t from = uvRow == nullptr ? 0 : std::max(0, 1 - first);
    const int32_t end = uvRow == nullptr ? 0 : std::min(count + 2, width - first + 1);
    FillUnusable(0, from, to);
    int32_t i = from;
#if defined(__SSE2__)
    for (; i + 4 <= end; i += 4) FillFour(&uvRow[first - 1 + i], i, to);
#endif
    for (; i < end; ++i) FillOne(uvRow[first - 1 + i], i, to);
    FillUnusable(std::max(from, end), count + 1 + kNeighbourEntriesAfter, to);
}

// The kept pass rows of rows y - 1, y and y + 1 (null where none is kept or the row is missing).
using KeptPassRows = const GlimmetPassRows::Row* [3];

// Row dy of the block: read from the pass into the block's room, or the columns of the whole pass row kept
// in double precision.
void FillBlockRow(const GlimmetStage1Row& row, const KeptPassRows& keptRows, int32_t first, int32_t count,
                  int32_t dy, PassBlock& block) {
    const GlimmetPassRows::Row* kept = keptRows[dy];
    if (kept != nullptr) {
        const std::size_t at = std::size_t(first);
        block.rows.u[dy] = &kept->u[at], block.rows.v[dy] = &kept->v[at], block.rows.w[dy] = &kept->w[at];
        return;
    }
    const PassRowView to{block.room[dy][0], block.room[dy][1], block.room[dy][2]};
    FillPassRun(row.uv[dy], row.width, first, count, to);
    block.rows.u[dy] = to.u, block.rows.v[dy] = to.v, block.rows.w[dy] = to.w;
}

// The neighbours in the UV pass of the `count` pixels (at most kColumns) from column `first`: the block's
// rows y - 1 to y + 1; the shortest distances only for a row without an ID pass, with the distances kept for
// the row (null: none).
void AAGetAdjacentPixelPointers(const GlimmetStage1Row& row, const KeptPassRows& keptRows, int32_t first,
                                int32_t count, PassBlock& block, const KeptDistances* above = nullptr,
                                KeptDistances* below = nullptr) {
    block.first = first;
    for (int32_t dy = 0; dy < 3; ++dy) FillBlockRow(row, keptRows, first, count, dy, block);
    if (row.id[1] == nullptr) FindShortest(block, count, above, below, row.lanes);
}

// Whether kept distances are those of the row's two pass rows above.
bool HoldsAbove(const KeptDistances& kept, const GlimmetStage1Row& row) {
    return kept.upper != nullptr && kept.upper == row.uv[0] && kept.lower == row.uv[1] &&
           kept.width == row.width;
}

// Picks the distances kept for the row above it, and the room for its own below (neither with an ID pass,
// whose distances are measured pixel by pixel). The room keeps nothing until the whole row is measured.
void KeepDistances(const GlimmetStage1Row& row) {
    GlimmetPassRows* kept = row.passRows;
    if (kept == nullptr) return;
    kept->above = kept->below = nullptr;
    if (row.id[1] != nullptr) return;
    KeptDistances* distances = kept->distances;
    kept->above = HoldsAbove(distances[0], row)   ? &distances[0]
                  : HoldsAbove(distances[1], row) ? &distances[1]
                                                  : nullptr;
    KeptDistances& below = kept->above == &distances[0] ? distances[1] : distances[0];
    below.upper = below.lower = nullptr;
    // Entry c + 1 holds pass column c: the entries before and after the row stand for no neighbour.
    const std::size_t entries = std::size_t(row.width) + 1 + kNeighbourEntriesAfter;
    for (std::vector<double>* d : {&below.below, &below.belowLeft, &below.belowRight}) {
        d->resize(entries);
        (*d)[0] = PassBlock::kUnusable;
        std::fill(d->begin() + row.width + 1, d->end(), PassBlock::kUnusable);
    }
    kept->below = &below;
}

// The row's distances below, all measured now, are kept for the next row.
void KeepDistancesBelow(const GlimmetStage1Row& row) {
    GlimmetPassRows* kept = row.passRows;
    if (kept == nullptr) return;
    if (kept->below != nullptr)
        kept->below->upper = row.uv[1], kept->below->lower = row.uv[2], kept->below->width = row.width;
    kept->above = kept->below = nullptr;
}

// Reads a whole pass row into a kept row.
void KeepPassRow(const PF_PixelFloat* pass, int32_t width, GlimmetPassRows::Row& kept) {
    const std::size_t entries = std::size_t(width) + 1 + kNeighbourEntriesAfter;
    kept.u.resize(entries), kept.v.resize(entries), kept.w.resize(entries);
    FillPassRun(pass, width, 0, width, {kept.u.data(), kept.v.data(), kept.w.data()});
}

// The kept rows of the row's three pass rows (none when the row keeps none).
void KeepPassRows(const GlimmetStage1Row& row, KeptPassRows& keptRows) {
    for (const GlimmetPassRows::Row*& kept : keptRows) kept = nullptr;
    if (row.passRows != nullptr) KeepRows(row.passRows->rows, row.uv, row.width, keptRows, KeepPassRow);
}

// The ID pass pixel at column x of row y + dy (dy in -1..1), or null where it is absent: outside the pass,
// or of alpha 0.
const PF_PixelFloat* AAGetAdjacentIDPixelPointers(const GlimmetStage1Row& row, int32_t dy, int32_t x) {
    const PF_PixelFloat* idRow = row.id[dy + 1];
    return idRow == nullptr || idRow[x].alpha == 0 ? nullptr : &idRow[x];
}

// Whether a usable neighbour counts: with an ID, only when of the very same object.
bool SameObject(const GlimmetStage1Row& row, int32_t dy, int32_t x, const PF_PixelFloat* id) {
    if (id == nullptr) return true;
    const PF_PixelFloat* neighbour = AAGetAdjacentIDPixelPointers(row, dy, x);
    return neighbour != nullptr && neighbour->red == id->red && neighbour->green == id->green &&
           neighbour->blue == id->blue;
}

// One pixel's shortest distance, each neighbour tested on its own: with an ID, only the neighbours whose ID
// pixel names the very same object count.
double GetShortestAdjacentWithID(const GlimmetStage1Row& row, int32_t x, bool withId,
                                 const PassBlock& block) {
    const int32_t i = x - block.first + 1;
    const PF_PixelFloat* id = withId && row.id[1] != nullptr ? &row.id[1][x] : nullptr;
    double shortest = kNone;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if ((dx == 0 && dy == 0) || !block.Usable(dy + 1, i + dx) || !SameObject(row, dy, x + dx, id))
                continue;
            const double d = SquaredDistance(block, 1, i, dy + 1, i + dx) * (dx != 0 && dy != 0 ? 0.5 : 1.0);
            shortest = std::min(shortest, d);
        }
    }
    return shortest;
}

// Whether a pixel's neighbours are tested one by one: with an ID pass, the block's distances do not hold.
bool NeighboursOneByOne(const GlimmetStage1Row& row, bool withId) {
    return withId || row.id[1] != nullptr;
}

double GetShortestAdjacentDistance(const GlimmetStage1Row& row, int32_t x, bool withId,
                                   const PassBlock& block) {
    const double shortest = NeighboursOneByOne(row, withId) ? GetShortestAdjacentWithID(row, x, withId, block)
                                                            : block.shortest[x - block.first];
    return shortest == kNone ? 0.0 : shortest;
}

// The queries of the block's columns: where the source and the UV pass show something, the point out of the
// block's pass row (in double precision already); object(query, x, i) fills in the object and the radius of
// the query at column x, block column i. Records are kept from render to render: both flags start over here.
template <class Object>
void FillQueries(const GlimmetStage1Row& row, const PassBlock& block, int32_t count,
                 GlimmetStage1Batch& batch, Object&& object) {
    const int32_t first = block.first;
    const PF_PixelFloat* source = row.destination + first;
    GlimmetPixelRecord* records = row.records + first;
    const double *u = block.rows.u[1] + 1, *v = block.rows.v[1] + 1, *w = block.rows.w[1] + 1;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        records[i].hit = records[i].stage2Written = 0;
        if (source[i].alpha == 0 || u[i] == PassBlock::kUnusable) continue;
        batch.columns[n] = first + i;
        GlimmetQuery& query = batch.queries[n++];
        query.u = u[i], query.v = v[i], query.w = w[i];
        object(query, first + i, i);
    }
    batch.count = n;
}

// Without an ID pass: no object, and the radius the block measured.
void QueriesWithoutID(const GlimmetStage1Row& row, const PassBlock& block, int32_t count,
                      GlimmetStage1Batch& batch) {
    if (batch.objects) {
        for (GlimmetQuery& query : batch.queries) query.material = {}, query.idAlpha = 0;
        batch.objects = false;
    }
    FillQueries(row, block, count, batch,
                [&](GlimmetQuery& query, int32_t, int32_t i) { query.radius = block.radius[i]; });
}

// With an ID pass: the object its own pixel names (none where that pixel is not usable), and a radius out of
// the neighbours of that object alone.
void QueriesWithID(const GlimmetStage1Row& row, const PassBlock& block, int32_t count,
                   GlimmetStage1Batch& batch) {
    batch.objects = true;
    FillQueries(row, block, count, batch, [&](GlimmetQuery& query, int32_t x, int32_t) {
        const PF_PixelFloat& id = row.id[1][x];
        const bool withId = Usable(id);
        query.material = {}, query.idAlpha = 0;
        if (withId) {
            query.material.flag = 1;
            query.material.red = id.red, query.material.green = id.green, query.material.blue = id.blue;
            query.idAlpha = id.alpha;
        }
        query.radius = SearchRadius(GetShortestAdjacentWithID(row, x, withId, block));
    });
}

// Bit i of word k: record 64 k + i was hit. The words are written whole, no bit past the row's end set.
void WriteResultBits(const GlimmetPixelRecord* records, int32_t width, uint64_t* words) {
    for (int32_t first = 0; first < width; first += kGlimmetResultBitsPerWord) {
        const int32_t count = std::min(kGlimmetResultBitsPerWord, width - first);
        uint64_t bits = 0;
        for (int32_t i = 0; i < count; ++i) bits |= uint64_t(records[first + i].hit != 0) << i;
        words[first / kGlimmetResultBitsPerWord] = bits;
    }
}

}  // namespace

bool UsablePassPixel(const PF_PixelFloat& p) {
    return Usable(p);
}

bool GlimmetLanesRun(GlimmetLanes lanes) {
    switch (lanes) {
        case GlimmetLanes::kWidest:
        case GlimmetLanes::kTwo:
            return true;
#if TAVRIN_STAGES_AVX2
        case GlimmetLanes::kFour:
            return CpuRunsAvx2();
#endif
        default:
            return false;
    }
}

double GetShortestAdjacentDistance(const GlimmetStage1Row& row, int32_t x, bool withId) {
    PassBlock block;
    AAGetAdjacentPixelPointers(row, {}, x, 1, block);
    return GetShortestAdjacentDistance(row, x, withId, block);
}

void BeginGlimmetStage1Row(const GlimmetStage1Row& row) {
    LoadRowAsFloat(row.source, row.depth, row.destination, row.width);
    KeptPassRows keptRows;
    KeepPassRows(row, keptRows);
    KeepDistances(row);
}

void GlimmetStage1Queries(const GlimmetStage1Row& row, int32_t first, GlimmetStage1Batch& batch) {
    KeptPassRows keptRows;
    KeepPassRows(row, keptRows);
    PassBlock block;
    const GlimmetPassRows* kept = row.passRows;
    const int32_t count = std::min(PassBlock::kColumns, row.width - first);
    AAGetAdjacentPixelPointers(row, keptRows, first, count, block, kept != nullptr ? kept->above : nullptr,
                               kept != nullptr ? kept->below : nullptr);
    if (row.id[1] == nullptr)
        QueriesWithoutID(row, block, count, batch);
    else
        QueriesWithID(row, block, count, batch);
}

void EndGlimmetStage1Row(const GlimmetStage1Row& row) {
    KeepDistancesBelow(row);
    if (!row.compositeOverInput)
        for (int32_t x = 0; x < row.width; ++x)
            if (!row.records[x].hit) row.destination[x].alpha = 0;
    if (row.takeResults) GlimmetStage2Row(row.records, row.destination, row.destination, row.width);
    if (row.results != nullptr) WriteResultBits(row.records, row.width, row.results);
}

void GlimmetStage2Row(GlimmetPixelRecord* records, const PF_PixelFloat* first, PF_PixelFloat* second,
                      int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        if (records[x].hit) {
            second[x] = records[x].result;
            records[x].stage2Written = 1;
        } else {
            second[x] = first[x];
        }
    }
}

void GlimmetStage3RowRender(const GlimmetStage3Row& row) {
    switch (row.depth) {
        case 1:
            return Stage3Row<PF_Pixel>(row);
        case 2:
            return Stage3Row<PF_Pixel16>(row);
        default:
            return Stage3Row<PF_PixelFloat>(row);
    }
}

void KeyOutBlackRow(PF_PixelFloat* row, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        PF_PixelFloat& p = row[x];
        const bool black = p.red == 0 && p.green == 0 && p.blue == 0;
        if (p.alpha != 0 && (black || !AllFinite(p))) p.alpha = 0;
    }
}

template <class Pixel>
static void LoadRow(const void* row, PF_PixelFloat* out, int32_t width) {
    const Pixel* in = static_cast<const Pixel*>(row);
    for (int32_t x = 0; x < width; ++x) out[x] = PixelIO<Pixel>::Load(in[x]);
}

void LoadRowAsFloat(const void* row, int32_t depth, PF_PixelFloat* out, int32_t width) {
    if (depth == 1) LoadRow<PF_Pixel>(row, out, width);
    if (depth == 2) LoadRow<PF_Pixel16>(row, out, width);
    if (depth == 3) LoadRow<PF_PixelFloat>(row, out, width);
}

void PlaceAsFloat(const PassImageView& src, const PassImageView& dst, int32_t dx, int32_t dy) {
    const int32_t left = std::max(0, -dx), top = std::max(0, -dy);
    const int32_t right = std::min(dst.width - dx, src.width), bottom = std::min(dst.height - dy, src.height);
    if (left >= right || top >= bottom) return;
    const int32_t pixelBytes = src.depth == 1 ? 4 : src.depth == 2 ? 8 : 16;
    for (int32_t y = top; y < bottom; ++y) {
        const auto* in = static_cast<const char*>(src.data) + src.rowBytes * y + int64_t(pixelBytes) * left;
        auto* out = reinterpret_cast<PF_PixelFloat*>(static_cast<char*>(dst.data) + dst.rowBytes * (y + dy)) +
                    (left + dx);
        LoadRowAsFloat(in, src.depth, out, right - left);
    }
}

}  // namespace tavrin
