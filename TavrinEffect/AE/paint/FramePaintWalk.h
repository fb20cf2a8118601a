// The one walk over frame paint and fill, and the per-pixel pieces it shares with the two passes. Same
// data contract as FramePaintRender.h. Included by FramePaintRender.cpp and by FramePaintWalkAvx2.cpp and
// FramePaintWalkAvx512.cpp, which build the walk for wider vectors: everything here has internal linkage
// (the unnamed namespace), so each file keeps its own copy and the linker can never hand an AVX2 or
// AVX-512 copy to a caller on a CPU without it.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>

#include "FramePaintComposite.h"
#include "FramePaintRender.h"
#include "PixelIO.h"
#include "PixelRunIO.h"
#include "ae/AE_Effect.h"

namespace tavrin {

/// RenderFramePaintMerged built for AVX2 (x86-64 builds only); call only where the CPU has it.
int RenderFramePaintMergedAvx2(const FramePaintPass& pass, const MergedChunks& chunks, int64_t i,
                               std::atomic<bool>& outOfOrder);
/// The same built for AVX-512 (F, VL, BW, DQ); call only where the CPU has it.
int RenderFramePaintMergedAvx512(const FramePaintPass& pass, const MergedChunks& chunks, int64_t i,
                                 std::atomic<bool>& outOfOrder);

namespace {

// A sample coordinate to an output column or row: with a step, only whole quotients are drawn.
inline bool ToOutput(int32_t v, int32_t step, int32_t origin, int32_t& out) {
    if (step == 1) {
        out = v - origin;
        return true;
    }
    const float q = float(v) / float(step);
    if (q != std::floor(q)) return false;
    out = int32_t(q) - origin;
    return true;
}

// The working record of one chunk: where each sample lands, its output pixel and its grid place.
// Consecutive samples of a row usually are consecutive pixels, so the record then steps instead of
// recomputing.
template <class Pixel>
class TavrinProcessFramePaint {
  public:
    explicit TavrinProcessFramePaint(const FramePaintPass& pass) : m_pass(pass), m_grid(*pass.grid) {}

    template <class Sample>
    bool SetPixelPointers(const Sample& s) {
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
        // A pixel beyond the grid's rectangle (an output larger than the layer's area) can still have a
        // place inside the grid's range, the cell of another pixel: it has no cell of its own.
        m_inGrid = InGridRectangle(s.x, s.y, m_grid) && m_grid.Contains(m_place);
        m_lastColumn = px;
        m_lastRow = py;
        return true;
    }
    // After pixels were drawn without the walker: the next sample is located afresh.
    void Forget() { m_lastRow = std::numeric_limits<int32_t>::min(); }
    Pixel& PixelRef() const { return *m_pixel; }
    int64_t Place() const { return m_place; }
    bool InGrid() const { return m_inGrid; }

  private:
    const FramePaintPass& m_pass;
    const FramePaintGridInfo& m_grid;
    Pixel* m_pixel = nullptr;
    int64_t m_place = 0;
    bool m_inGrid = false;
    // Impossible positions: the first sample can never pass for the right neighbour of the last one.
    int32_t m_lastColumn = std::numeric_limits<int32_t>::min();
    int32_t m_lastRow = std::numeric_limits<int32_t>::min();
};

template <class V>
inline constexpr int kLanesOf = std::is_same_v<V, float> ? 1 : kCompositeLanes;

// Lane k of a result: the value itself for one pixel.
inline float LaneOf(float v, int) {
    return v;
}
inline float LaneOf(const FloatLanes& v, int k) {
    return v[k];
}
template <class M>
bool LaneSet(const M& mask, int k) {
    if constexpr (std::is_arithmetic_v<M>) {
        return mask != 0;
    } else {
        return mask[k] != 0;
    }
}

// One field of the batch's records as lanes, built from scalars (never written lane by lane through
// memory, which would stall the vector load that follows).
template <class V, class T>
TAVRIN_PIXEL_INLINE V Gather(const T* const* items, float T::*field) {
    if constexpr (std::is_same_v<V, float>) {
        return items[0]->*field;
    } else {
        return [&]<size_t... k>(std::index_sequence<k...>) {
            return V{items[k]->*field...};
        }
        (std::make_index_sequence<sizeof(V) / sizeof(float)>{});
    }
}

// Painted pixels gathered for one run of the rule: where each lies, its sample and the fill under it.
template <class Pixel>
struct PaintBatch {
    Pixel* pixels[kCompositeLanes];
    const TavrinFrameSampleData* samples[kCompositeLanes];
    const TavrinFillSampleData* fills[kCompositeLanes];
    int count = 0;
};

// Four consecutive floats of each lane's record, turned into four lanes per float: one unaligned vector
// load per record and a transpose in registers replace sixteen scalar inserts (thirty-two for eight).
template <int N = kCompositeLanes, class T>
TAVRIN_PIXEL_INLINE ColumnsOf<N> ColumnsAt(const T* const* items, size_t offset) {
    return ColumnsOfRecords<N>([=](int k) { return reinterpret_cast<const char*>(items[k]) + offset; });
}

using S = TavrinFrameSampleData;
using G = TavrinFillSampleData;

// The rule's inputs of N pixels: each lane's sample and fill (records read as rows) and its pixel O.
// Without a fill under any of them (`WithFill` false) the fill's lanes are zero, as a record of no fill
// reads, and `fills` is not read.
template <int N = kCompositeLanes, bool WithFill = true>
TAVRIN_PIXEL_INLINE PaintLanes<FloatsOf<N>> RuleLanes(const S* const* samples, const G* const* fills,
                                                      const PixelLanesOf<N>& o) {
    static_assert(offsetof(S, green) == 4 && offsetof(S, alpha) == 12 && offsetof(S, restoreWeight) == 36);
    static_assert(offsetof(G, red) == offsetof(G, weight) + 4 &&
                  offsetof(G, blue) == offsetof(G, weight) + 12);
    const ColumnsOf<N> colour = ColumnsAt<N>(samples, offsetof(S, red));
    const ColumnsOf<N> weights = ColumnsAt<N>(samples, offsetof(S, operation));  // c0 (operation) unused
    ColumnsOf<N> fill{};
    FloatsOf<N> fillAlpha{};
    if constexpr (WithFill) {
        fill = ColumnsAt<N>(fills, offsetof(G, weight));
        fillAlpha = Gather<FloatsOf<N>>(fills, &G::alpha);
    }
    return {colour.c0, colour.c1, colour.c2, colour.c3, weights.c1, weights.c2, weights.c3, o.alpha,
            o.red,     o.green,   o.blue,    fill.c0,   fillAlpha,  fill.c1,    fill.c2,    fill.c3};
}

// Fills the batch to its full width (lanes past its count repeat its first pixel: computed, never stored)
// and loads each pixel O; the pointers of each lane's sample, pixel O and fill (zero when none).
template <class Pixel, int N>
struct LanePointers {
    const TavrinFrameSampleData* const* samples;
    const PF_PixelFloat* o[N];
    const TavrinFillSampleData* g[N];
};
template <class Pixel, int N>
TAVRIN_PIXEL_INLINE LanePointers<Pixel, N> PrepareLanes(PaintBatch<Pixel>& batch,
                                                        PF_PixelFloat (&O)[kCompositeLanes]) {
    static const TavrinFillSampleData kNoFill{};
    LanePointers<Pixel, N> lanes{batch.samples, {}, {}};
    for (int k = 0; k < N; ++k) {
        const int from = k < batch.count ? k : 0;
        batch.samples[k] = batch.samples[from];
        batch.pixels[k] = batch.pixels[from];
        O[k] = PixelIO<Pixel>::Load(*batch.pixels[from]);
        lanes.o[k] = &O[k];
        lanes.g[k] = batch.fills[from] != nullptr ? batch.fills[from] : &kNoFill;
    }
    return lanes;
}

// The rule's inputs of a full batch, one pixel: each field read on its own.
template <class Pixel, class V>
requires std::is_same_v<V, float> TAVRIN_PIXEL_INLINE PaintLanes<V> LoadLanes(
    PaintBatch<Pixel>& batch, PF_PixelFloat (&O)[kCompositeLanes]) {
    const auto l = PrepareLanes<Pixel, 1>(batch, O);
    const S* const* s = l.samples;
    return {Gather<V>(s, &S::red),
            Gather<V>(s, &S::green),
            Gather<V>(s, &S::blue),
            Gather<V>(s, &S::alpha),
            Gather<V>(s, &S::keepWeight),
            Gather<V>(s, &S::paintWeight),
            Gather<V>(s, &S::restoreWeight),
            Gather<V>(l.o, &PF_PixelFloat::alpha),
            Gather<V>(l.o, &PF_PixelFloat::red),
            Gather<V>(l.o, &PF_PixelFloat::green),
            Gather<V>(l.o, &PF_PixelFloat::blue),
            Gather<V>(l.g, &G::weight),
            Gather<V>(l.g, &G::alpha),
            Gather<V>(l.g, &G::red),
            Gather<V>(l.g, &G::green),
            Gather<V>(l.g, &G::blue)};
}

// The same for four pixels: records (and float pixels) read as rows and transposed.
template <class Pixel, class V>
requires std::is_same_v<V, FloatLanes> TAVRIN_PIXEL_INLINE PaintLanes<V> LoadLanes(
    PaintBatch<Pixel>& batch, PF_PixelFloat (&O)[kCompositeLanes]) {
    const auto l = PrepareLanes<Pixel, kCompositeLanes>(batch, O);
    PixelLanes o;
    if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
        const Columns c = ColumnsAt(const_cast<const PF_PixelFloat* const*>(batch.pixels), 0);
        o = {c.c0, c.c1, c.c2, c.c3};
    } else {
        o = {Gather<V>(l.o, &PF_PixelFloat::alpha), Gather<V>(l.o, &PF_PixelFloat::red),
             Gather<V>(l.o, &PF_PixelFloat::green), Gather<V>(l.o, &PF_PixelFloat::blue)};
    }
    return RuleLanes(l.samples, l.g, o);
}

// Runs the rule over the batch's pixels at once and stores each lane that the rule writes.
template <class Pixel, class V, bool PaintShown, FillTerm Fill>
TAVRIN_PIXEL_INLINE void CompositeBatch(const FramePaintPass& pass, PaintBatch<Pixel>& batch) {
    PF_PixelFloat O[kCompositeLanes]{};
    const auto r =
        CompositePaintLanes<PaintShown, Fill>(LoadLanes<Pixel, V>(batch, O), pass.compositeOverInput);
    for (int k = 0; k < batch.count; ++k) {
        if (LaneSet(r.clear, k)) {
            PixelIO<Pixel>::ConvertResultPixelToOutput(*batch.pixels[k],
                                                       {0.0f, O[k].red, O[k].green, O[k].blue});
        } else if (LaneSet(r.apply, k)) {
            PixelIO<Pixel>::ConvertResultPixelToOutput(
                *batch.pixels[k],
                {LaneOf(r.alpha, k), LaneOf(r.red, k), LaneOf(r.green, k), LaneOf(r.blue, k)});
        }
    }
    batch.count = 0;
}

// Adds one painted pixel to the batch and runs the rule once the batch is full.
template <class Pixel, class V, bool PaintShown, FillTerm Fill>
TAVRIN_PIXEL_INLINE void AddToBatch(const FramePaintPass& pass, PaintBatch<Pixel>& batch, Pixel& pixel,
                                    const TavrinFrameSampleData& s, const TavrinFillSampleData* under) {
    batch.pixels[batch.count] = &pixel;
    batch.samples[batch.count] = &s;
    batch.fills[batch.count] = under;
    if (++batch.count == kLanesOf<V>) CompositeBatch<Pixel, V, PaintShown, Fill>(pass, batch);
}

// The rule's flags become template arguments once per chunk: kernel.operator()<PaintShown, Fill>().
// `fillUnder` tells whether fills can lie under painted pixels.
template <class Kernel>
int WithRuleFlags(const FramePaintPass& pass, bool fillUnder, Kernel kernel) {
    const FillTerm term = !(pass.fillShown && fillUnder) ? FillTerm::kNone
                          : pass.fillUnmatted            ? FillTerm::kUnmatted
                                                         : FillTerm::kMatted;
    const auto run = [&]<bool PaintShown>() {
        switch (term) {
            case FillTerm::kMatted:
                return kernel.template operator()<PaintShown, FillTerm::kMatted>();
            case FillTerm::kUnmatted:
                return kernel.template operator()<PaintShown, FillTerm::kUnmatted>();
            default:
                return kernel.template operator()<PaintShown, FillTerm::kNone>();
        }
    };
    return pass.paintShown ? run.template operator()<true>() : run.template operator()<false>();
}

// The pixel rule of fill: B = the fill's alpha (times its weight unless unmatted), clamped; over.
inline bool CompositeFill(const FramePaintPass& pass, const TavrinFillSampleData& s, PF_PixelFloat& O) {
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

template <class Pixel>
void DrawFill(const FramePaintPass& pass, const TavrinFillSampleData& s, Pixel& pixel) {
    PF_PixelFloat O = PixelIO<Pixel>::Load(pixel);
    if (CompositeFill(pass, s, O)) PixelIO<Pixel>::ConvertResultPixelToOutput(pixel, O);
}

// Keys past every pixel's: the end of a list.
constexpr uint64_t kAfterAll = uint64_t(1) << 32;
// Samples checked for order at once, ahead of the walk: few enough to stay in the cache for the walk.
constexpr int64_t kOrderBlock = 256;
// The most consecutive pixels of one row drawn at once (four, or eight where the walk is built for AVX2 or
// AVX-512).
constexpr int64_t kRun = 8;

// SampleOrderKey of a record in one load: y follows x, so the two read together as a little-endian
// 32-bit word are y << 16 | x, and one exclusive or flips both signs.
template <class Sample>
TAVRIN_PIXEL_INLINE uint32_t RecordKey(const Sample& s) {
    static_assert(offsetof(Sample, y) == offsetof(Sample, x) + 2 &&
                  std::endian::native == std::endian::little);
    uint32_t xy;
    std::memcpy(&xy, &s.x, sizeof xy);
    return xy ^ 0x80008000u;
}

template <class Sample>
uint64_t KeyAt(std::span<const Sample> list, int64_t k) {
    if (k >= int64_t(list.size())) return kAfterAll;
    return RecordKey(list[size_t(k)]);
}

// One list of a merged chunk, checked for order a block at a time before the walk reaches the block:
// every key above the one before it and below the next chunk's start.
template <class Sample>
class OrderedRun {
  public:
    OrderedRun(std::span<const Sample> samples, int64_t first, int64_t end, uint64_t limit)
        : m_samples(samples), m_next(first), m_checked(first), m_end(end), m_limit(limit) {}

    bool Done() const { return m_next == m_end; }
    // The chunk's end lies within the list: no other bound to check.
    uint64_t FrontKey() const { return Done() ? kAfterAll : KeyOf(m_next); }
    const Sample& Take() {
        Prefetch(1);
        return m_samples[size_t(m_next++)];
    }
    void Skip(int64_t count) {
        Prefetch(count);
        m_next += count;
    }
    // The next N samples when they are checked and have consecutive keys (checked keys rise strictly, so
    // the first, `front`, and the last tell), else null. Consecutive keys may still run past a row's end:
    // RowPlaces refuses those.
    template <int N>
    TAVRIN_PIXEL_INLINE const Sample* RunAhead(uint64_t front) const {
        if (m_next + N > m_checked) return nullptr;
        return KeyOf(m_next + N - 1) - front == uint64_t(N - 1) ? &m_samples[size_t(m_next)] : nullptr;
    }
    // False when the next block is out of order, or another chunk found its own so. A run ahead is
    // always checked before it is drawn.
    bool Check(const std::atomic<bool>& outOfOrder) {
        if (m_next + kRun <= m_checked || m_checked == m_end) return true;
        if (outOfOrder.load(std::memory_order_relaxed)) return false;
        const int64_t stop = std::min(m_end, m_checked + kOrderBlock);
        // No branch per sample: keys that rise strictly lie below the limit when the last one does.
        bool falls = false;
        if (m_checked + kRun <= stop) falls = FallsInRuns(stop);
        for (; m_checked < stop; ++m_checked) {
            const int64_t key = RecordKey(m_samples[size_t(m_checked)]);
            falls |= key <= m_last;
            m_last = key;
        }
        return !falls && uint64_t(m_last) < m_limit;
    }

  private:
    TAVRIN_PIXEL_INLINE uint64_t KeyOf(int64_t k) const { return RecordKey(m_samples.data()[k]); }

    // Whether any key falls to or below the one before it, checked kRun keys at a time in vector lanes
    // (each lane against the key before it: the lane before, or the last lane of the group before) up to
    // the last whole group before `stop`. Called with at least one whole group.
    bool FallsInRuns(int64_t stop) {
        using Keys = IntsOf<kRun>;
        // Keys with their top bit flipped compare as signed integers as the keys do unsigned.
        constexpr uint32_t kSigned = 0x80000000u;
        // (Filled in place: a 32-byte vector returned by value would change the SSE build's calls.)
        const auto keysAt = [this](int64_t first, Keys& keys) {
            const Sample* run = &m_samples[size_t(first)];
            for (int k = 0; k < kRun; ++k) keys[k] = int32_t(RecordKey(run[k]) ^ kSigned);
        };
        // The first key against the last one before the block (none yet: -1, below every key).
        const bool firstFalls = int64_t(RecordKey(m_samples[size_t(m_checked)])) <= m_last;
        Keys keys, next;
        keysAt(m_checked, keys);
        Keys rising = keys > __builtin_shufflevector(keys, keys, 0, 0, 1, 2, 3, 4, 5, 6);
        rising[0] = -1;  // compared with itself; checked above
        for (m_checked += kRun; m_checked + kRun <= stop; m_checked += kRun) {
            keysAt(m_checked, next);
            rising &= next > __builtin_shufflevector(keys, next, 7, 8, 9, 10, 11, 12, 13, 14);
            keys = next;
        }
        m_last = RecordKey(m_samples[size_t(m_checked - 1)]);
        return firstFalls || !AllLanesSet(rising);
    }

    // Asks for the records a block further on while these are drawn, so that the order check of the next
    // block finds them in the cache rather than waiting for each.
    void Prefetch(int64_t count) const {
        if (m_next + kOrderBlock + count > m_end) return;
        const auto* from = reinterpret_cast<const char*>(&m_samples[size_t(m_next + kOrderBlock)]);
        for (size_t b = 0; b < size_t(count) * sizeof(Sample); b += 64) __builtin_prefetch(from + b);
    }

    std::span<const Sample> m_samples;
    int64_t m_next, m_checked, m_end;
    uint64_t m_limit;
    int64_t m_last = -1;
};

// The key of the first pixel of a key's row.
constexpr uint64_t RowStart(uint64_t key) {
    return key & ~uint64_t(0xFFFF);
}
// The key of the first pixel of layer row y (rows past the keys' range: before or after every key).
inline uint64_t RowKey(int64_t y) {
    if (y > std::numeric_limits<int16_t>::max()) return kAfterAll;
    return SampleOrderKey(0, int16_t(std::max<int64_t>(y, std::numeric_limits<int16_t>::min()))) & ~0xFFFFu;
}

// The first output row whose layer row is at or after the row of `key`, within [0, height].
inline int32_t OutputRowFrom(const FramePaintPass& pass, uint64_t key) {
    const FramePaintTarget& t = pass.target;
    if (key >= kAfterAll) return t.height;
    const int64_t y = int16_t(uint16_t(key >> 16) ^ 0x8000u), step = pass.grid->yStep;
    const int64_t quotient = y >= 0 ? (y + step - 1) / step : -(-y / step);
    return int32_t(std::clamp<int64_t>(quotient - t.originY, 0, t.height));
}

// The output rows chunk i starts from the background: from its first key's row to the next chunk's, the
// first chunk from the top and the last to the bottom.
inline int32_t ChunkRow(const FramePaintPass& pass, const MergedChunks& chunks, size_t i) {
    if (i == 0) return 0;
    if (i + 1 == chunks.start.size()) return pass.target.height;
    return OutputRowFrom(pass, chunks.start[i]);
}

// Output rows copied from the background a few at a time just before the walk draws into them, so that
// the walk finds them in the cache (each pixel then goes to memory once). Without a background: nothing.
class RowCopier {
  public:
    RowCopier(const FramePaintPass& pass, int32_t first, int32_t end)
        : m_pass(pass), m_next(first), m_end(pass.background != nullptr ? end : first) {
        const int64_t pixelBytes = pass.target.depth == 1 ? 4 : pass.target.depth == 2 ? 8 : 16;
        m_rowLength = size_t(pixelBytes) * size_t(std::max(0, pass.target.width));
        m_block = std::max<int32_t>(1, int32_t(kCopyBlockBytes / std::max<size_t>(1, m_rowLength)));
        m_nextKey = NextKey();
    }
    // Copies every row not copied yet whose layer row is at or before the row of `key`.
    void Before(uint64_t key) {
        if (key < m_nextKey) return;
        while (m_next < m_end && RowKey(LayerRow(m_next)) <= key) CopyBlock();
        m_nextKey = NextKey();
    }

  private:
    // About a first-level data cache: the rows copied stay there until the walk draws into them (a float
    // row of 1920 pixels or more is copied alone, just before its first sample).
    static constexpr size_t kCopyBlockBytes = size_t(32) << 10;

    int64_t LayerRow(int32_t row) const {
        return (int64_t(row) + m_pass.target.originY) * m_pass.grid->yStep;
    }
    uint64_t NextKey() const { return m_next < m_end ? RowKey(LayerRow(m_next)) : kAfterAll + 1; }
    void CopyBlock() {
        const FramePaintTarget& t = m_pass.target;
        for (const int32_t stop = std::min(m_end, m_next + m_block); m_next < stop; ++m_next)
            std::memcpy(static_cast<char*>(t.data) + t.rowBytes * m_next,
                        static_cast<const char*>(m_pass.background) + m_pass.backgroundRowBytes * m_next,
                        m_rowLength);
    }

    const FramePaintPass& m_pass;
    int32_t m_next, m_end, m_block = 1;
    size_t m_rowLength = 0;
    uint64_t m_nextKey = 0;
};

// The output pixels and grid places of the layer row the walk is in, worked out once for the row (runs
// need full resolution): a run then finds its pixels and tells whether all lie in the output, and all have
// places in the grid, by comparing its keys with the row's.
template <class Pixel>
class RowPlaces {
  public:
    explicit RowPlaces(const FramePaintPass& pass) : m_pass(pass) {}

    // The first of N consecutive pixels from `key` (its keys are key to key + N - 1), or null unless all
    // lie in the output, in one row, and (`placed`) have cells in the fill grid the two passes would build.
    template <int N>
    TAVRIN_PIXEL_INLINE Pixel* Run(uint64_t key, bool placed) {
        if (RowStart(key) != m_row) Move(RowStart(key));
        const Keys& keys = placed ? m_placed : m_output;
        if (key < keys.first || key + uint64_t(N - 1) > keys.last) return nullptr;
        return m_pixels + (key - m_output.first);
    }

  private:
    // Keys first to last (none when first > last).
    struct Keys {
        uint64_t first = 1, last = 0;
    };
    // The keys of columns left to right of the row, clipped to the columns a key can hold.
    static Keys Columns(uint64_t row, int64_t left, int64_t right) {
        left = std::max<int64_t>(left, std::numeric_limits<int16_t>::min());
        right = std::min<int64_t>(right, std::numeric_limits<int16_t>::max());
        if (left > right) return {};
        return {row | uint64_t(left + 0x8000), row | uint64_t(right + 0x8000)};
    }
    void Move(uint64_t row) {
        const FramePaintTarget& t = m_pass.target;
        const FramePaintGridInfo& grid = *m_pass.grid;
        const int64_t y = int16_t(uint16_t(row >> 16) ^ 0x8000u), outputRow = y - t.originY;
        m_row = row;
        m_output = m_placed = {};
        if (outputRow < 0 || outputRow >= t.height) return;
        m_output = Columns(row, t.originX, int64_t(t.originX) + t.width - 1);
        if (m_output.first > m_output.last) return;
        const int64_t left = int16_t(uint16_t(m_output.first) ^ 0x8000u);
        m_pixels = reinterpret_cast<Pixel*>(static_cast<char*>(t.data) + t.rowBytes * outputRow) +
                   (left - t.originX);
        // Placed: within the grid's rectangle, and place = x + y × width within the grid's places.
        const FramePaintGridRect& r = grid.rect;
        if (y < r.top || y > r.bottom) return;
        const int64_t rowPlace = y * grid.width;
        const Keys places = Columns(row, std::max<int64_t>(r.left, grid.basePlace - rowPlace),
                                    std::min<int64_t>(r.right, grid.endPlace - 1 - rowPlace));
        m_placed = {std::max(places.first, m_output.first), std::min(places.last, m_output.last)};
    }

    const FramePaintPass& m_pass;
    // No key's row: the first run always moves.
    uint64_t m_row = ~uint64_t(0);
    Keys m_output, m_placed;
    Pixel* m_pixels = nullptr;  // the pixel of key m_output.first
};

// The pixels a run draws at once: fills alone (no paint) or paint, with the fill under every pixel or
// under none. No pixels: the walk goes on one sample at a time.
template <class Pixel>
struct RunPlan {
    Pixel* pixels = nullptr;
    const S* paint = nullptr;
    const G* fill = nullptr;
    int64_t length = 0;
};

// Only runs of N whose every pixel the walk would treat alike: all in the output, and every fill placed.
template <class Pixel, int N>
TAVRIN_PIXEL_INLINE RunPlan<Pixel> PlanRun(RowPlaces<Pixel>& rows, const OrderedRun<S>& paint,
                                           const OrderedRun<G>& fill, uint64_t paintKey, uint64_t fillKey) {
    if (fillKey < paintKey) {
        const G* g = fill.RunAhead<N>(fillKey);
        if (g == nullptr || fillKey + uint64_t(N) > paintKey) return {};
        return {rows.template Run<N>(fillKey, true), nullptr, g, N};
    }
    const S* s = paint.RunAhead<N>(paintKey);
    if (s == nullptr) return {};
    const G* under = nullptr;
    if (fillKey < paintKey + uint64_t(N)) {
        under = fillKey == paintKey ? fill.RunAhead<N>(fillKey) : nullptr;
        if (under == nullptr) return {};
    }
    return {rows.template Run<N>(paintKey, under != nullptr), s, under, N};
}

// The widest run that starts here: Widest pixels, else four.
template <class Pixel, int Widest>
TAVRIN_PIXEL_INLINE RunPlan<Pixel> PlanWidestRun(RowPlaces<Pixel>& rows, const OrderedRun<S>& paint,
                                                 const OrderedRun<G>& fill, uint64_t paintKey,
                                                 uint64_t fillKey) {
    if constexpr (Widest > kCompositeLanes) {
        const RunPlan<Pixel> wide = PlanRun<Pixel, Widest>(rows, paint, fill, paintKey, fillKey);
        if (wide.pixels != nullptr) return wide;
    }
    return PlanRun<Pixel, kCompositeLanes>(rows, paint, fill, paintKey, fillKey);
}

// Pointers to the N consecutive records from `first`.
template <int N, class T>
TAVRIN_PIXEL_INLINE std::array<const T*, N> RunRecords(const T* first) {
    std::array<const T*, N> records;
    for (int k = 0; k < N; ++k) records[size_t(k)] = first + k;
    return records;
}

// CompositeFill over a run, lane for lane in the same operations (so the same rounding).
template <class Pixel, int N>
TAVRIN_PIXEL_INLINE void DrawFillRun(const FramePaintPass& pass, const G* g, Pixel* pixels) {
    using V = FloatsOf<N>;
    const std::array<const G*, N> fills = RunRecords<N>(g);
    const ColumnsOf<N> c = ColumnsAt<N>(fills.data(), offsetof(G, weight));  // weight, red, green, blue
    const V alpha = Gather<V>(fills.data(), &G::alpha);
    const V zero{}, one = zero + 1.0f, w = c.c0;
    const V a = pass.fillUnmatted ? alpha : alpha * w;
    const V B = a < zero ? zero : (one < a ? one : a);  // std::clamp: NaN stays
    const PixelLanesOf<N> o = PixelRun<Pixel, N>::Load(pixels);
    const auto blend = (B < 1.0f) & (o.alpha != 0.0f);
    const V rest = one - B;
    const PixelLanesOf<N> out{
        blend ? one - (one - o.alpha) * rest : B, blend ? c.c1 * B + o.red * rest : c.c1,
        blend ? c.c2 * B + o.green * rest : c.c2, blend ? c.c3 * B + o.blue * rest : c.c3};
    PixelRun<Pixel, N>::Store(pixels, out, (w != 0.0f) & (B != 0.0f));
}

// The paint rule over a run, stored as CompositeBatch stores each lane. `WithFill`: the run has a fill
// under every pixel, else under none (the fill's lanes are then zero, not read).
template <class Pixel, int N, bool PaintShown, FillTerm Fill, bool WithFill>
TAVRIN_PIXEL_INLINE void DrawPaintRun(const FramePaintPass& pass, const RunPlan<Pixel>& run) {
    const std::array<const S*, N> samples = RunRecords<N>(run.paint);
    std::array<const G*, N> fills{};
    if constexpr (WithFill) fills = RunRecords<N>(run.fill);
    const PixelLanesOf<N> o = PixelRun<Pixel, N>::Load(run.pixels);
    const auto r = CompositePaintLanes<PaintShown, Fill>(
        RuleLanes<N, WithFill>(samples.data(), fills.data(), o), pass.compositeOverInput);
    const FloatsOf<N> zero{};
    const PixelLanesOf<N> out{r.clear ? zero : r.alpha, r.clear ? o.red : r.red, r.clear ? o.green : r.green,
                              r.clear ? o.blue : r.blue};
    PixelRun<Pixel, N>::Store(run.pixels, out, r.clear | r.apply);
}

inline bool Aborted(const FramePaintPass& pass) {
    return pass.abort != nullptr && pass.abort->load(std::memory_order_relaxed);
}

// Draws a planned run of N and moves both lists past it.
template <class Pixel, int N, bool PaintShown, FillTerm Fill>
TAVRIN_PIXEL_INLINE void DrawRun(const FramePaintPass& pass, const RunPlan<Pixel>& run, OrderedRun<S>& paint,
                                 OrderedRun<G>& fill) {
    if (run.paint == nullptr) {
        DrawFillRun<Pixel, N>(pass, run.fill, run.pixels);
    } else if (run.fill != nullptr) {
        DrawPaintRun<Pixel, N, PaintShown, Fill, true>(pass, run);
    } else {
        DrawPaintRun<Pixel, N, PaintShown, Fill, false>(pass, run);
    }
    if (run.paint != nullptr) paint.Skip(N);
    if (run.fill != nullptr) fill.Skip(N);
}

// Polls the abort once more for each further sample of a run of N, as before every sample (unrolled: one
// compare a sample), then draws the run. False when aborted: nothing is drawn.
template <class Pixel, int N, bool PaintShown, FillTerm Fill>
TAVRIN_PIXEL_INLINE bool PollAndDrawRun(const FramePaintPass& pass, const RunPlan<Pixel>& run,
                                        OrderedRun<S>& paint, OrderedRun<G>& fill) {
    if (const std::atomic<bool>* abort = pass.abort; abort != nullptr)
#pragma GCC unroll 8
        for (int k = 1; k < N; ++k)
            if (abort->load(std::memory_order_relaxed)) return false;
    DrawRun<Pixel, N, PaintShown, Fill>(pass, run, paint, fill);
    return true;
}

// Both lists in key order at once: a fill before the next painted pixel is drawn alone, a fill at the
// painted pixel goes into the paint's rule (as the paint pass takes it from the fill grid). Runs of
// consecutive pixels are drawn Widest (or four) at a time.
template <class Pixel, class V, bool PaintShown, FillTerm Fill, int Widest>
int MergedChunk(const FramePaintPass& pass, const MergedChunks& chunks, int64_t i,
                std::atomic<bool>& outOfOrder) {
    const FramePaintGridInfo& grid = *pass.grid;
    const uint64_t limit = RowStart(chunks.start[size_t(i) + 1]);
    OrderedRun<S> paint(grid.framePaintSamples, chunks.paint[size_t(i)], chunks.paint[size_t(i) + 1], limit);
    OrderedRun<G> fill(grid.fillSamples, chunks.fill[size_t(i)], chunks.fill[size_t(i) + 1], limit);
    RowCopier copier(pass, ChunkRow(pass, chunks, size_t(i)), ChunkRow(pass, chunks, size_t(i) + 1));
    TavrinProcessFramePaint<Pixel> paintAt(pass), fillAt(pass);
    RowPlaces<Pixel> rows(pass);
    PaintBatch<Pixel> batch;
    const bool runs = grid.xStep == 1 && grid.yStep == 1;
    while (!paint.Done() || !fill.Done()) {
        if (Aborted(pass)) return PF_Interrupt_CANCEL;
        if (!paint.Check(outOfOrder) || !fill.Check(outOfOrder)) {
            outOfOrder.store(true, std::memory_order_relaxed);
            return kSamplesOutOfOrder;
        }
        const uint64_t paintKey = paint.FrontKey(), fillKey = fill.FrontKey();
        copier.Before(std::min(paintKey, fillKey));
        const RunPlan<Pixel> run =
            runs ? PlanWidestRun<Pixel, Widest>(rows, paint, fill, paintKey, fillKey) : RunPlan<Pixel>{};
        if (run.pixels != nullptr) {
            const bool drawn =
                Widest > kCompositeLanes && run.length == Widest
                    ? PollAndDrawRun<Pixel, Widest, PaintShown, Fill>(pass, run, paint, fill)
                    : PollAndDrawRun<Pixel, kCompositeLanes, PaintShown, Fill>(pass, run, paint, fill);
            if (!drawn) return PF_Interrupt_CANCEL;
            paintAt.Forget(), fillAt.Forget();
            continue;
        }
        if (fillKey < paintKey) {
            const TavrinFillSampleData& g = fill.Take();
            if (fillAt.SetPixelPointers(g) && fillAt.InGrid()) DrawFill(pass, g, fillAt.PixelRef());
            continue;
        }
        const TavrinFrameSampleData& s = paint.Take();
        const TavrinFillSampleData* under = fillKey == paintKey ? &fill.Take() : nullptr;
        if (!paintAt.SetPixelPointers(s)) continue;
        if (under != nullptr && !paintAt.InGrid()) under = nullptr;  // the fill shares the paint's pixel
        AddToBatch<Pixel, V, PaintShown, Fill>(pass, batch, paintAt.PixelRef(), s, under);
    }
    if (batch.count > 0) CompositeBatch<Pixel, V, PaintShown, Fill>(pass, batch);
    copier.Before(kAfterAll);
    return PF_Err_NONE;
}

// The depth is chosen once per chunk, never per pixel.
template <template <class> class Chunk, class... Args>
int ByDepth(const FramePaintPass& pass, Args&&... args) {
    if (pass.grid == nullptr || pass.target.data == nullptr) return PF_Err_NONE;
    switch (pass.target.depth) {
        case 1:
            return Chunk<PF_Pixel>::Run(pass, args...);
        case 2:
            return Chunk<PF_Pixel16>::Run(pass, args...);
        case 3:
            return Chunk<PF_PixelFloat>::Run(pass, args...);
        default:
            return PF_Err_NONE;
    }
}

// The one walk with runs of up to Widest pixels.
template <int Widest>
struct MergedPass {
    template <class Pixel>
    struct Of {
        static int Run(const FramePaintPass& p, const MergedChunks& chunks, int64_t i,
                       std::atomic<bool>& stop) {
            return WithRuleFlags(p, true, [&]<bool PaintShown, FillTerm Fill>() {
                return MergedChunk<Pixel, FloatLanes, PaintShown, Fill, Widest>(p, chunks, i, stop);
            });
        }
    };
};

}  // namespace

}  // namespace tavrin
