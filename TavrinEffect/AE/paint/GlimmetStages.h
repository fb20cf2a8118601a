// The per-pixel work of the glimmet render that needs no lookup: compositing the samples found for one
// pixel (stage 1), gathering the stage-1 results into the second intermediate image (stage 2), smoothing
// object and coverage edges and converting into the output's depth (stage 3), and keying out the empty
// pixels of a pass image.
//
// Pixels are straight (not premultiplied), channel order alpha, red, green, blue. Intermediate images and
// pass images are float (PF_PixelFloat); the background and the output are 8-bit (0..255), 16-bit
// (0..32768) or float by the depth code 1, 2 or 3. Stores clamp to [0, 1] and truncate.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "TavrinSamples.h"
#include "ae/AE_Effect.h"
#include "brush/Tavrin_brush_services.h"

namespace tavrin {

/// One output pixel's glimmet record, 32 bytes, for the three stages of a render; stage 1 starts it over,
/// so records may be reused from render to render.
struct GlimmetPixelRecord {
    uint8_t hit = 0;            ///< a sample wrote the result
    uint8_t stage2Written = 0;  ///< stage 2 took the result
    uint8_t working[14]{};
    PF_PixelFloat result{};
};
static_assert(sizeof(GlimmetPixelRecord) == 32);

/// Which pixels of a row have a glimmet result, one bit a pixel (bit i of word k: pixel 64 k + i), as stage 1
/// ends the row: stage 3 reads these words in place of every pixel's record.
constexpr int32_t kGlimmetResultBitsPerWord = 64;
/// The words of result bits of a row of `width` pixels.
inline int32_t GlimmetResultWords(int32_t width) {
    return (width + kGlimmetResultBitsPerWord - 1) / kGlimmetResultBitsPerWord;
}

/// The "Edge Anti-aliasing" choices.
enum class EdgeAntiAliasing : int32_t { kOff = 1, kSinglePixel = 2, kDoublePixel = 3 };

/// Whether a pass pixel can be looked up: alpha not 0 and every channel finite (renders and files can
/// hold NaN and infinities, which must never reach a lookup or an index).
bool UsablePassPixel(const PF_PixelFloat& p);

/// One pixel's composite in stage 1: the samples found for the pixel, added in order, composite over the
/// source pixel into the record's result. Each sample weighs (1 - its lookup distance) x its strength.
/// Operations: 1 and 9 draw, 2 erases, 3 and 4 restore the source (erase when paint is not composited over
/// the input); a sample of any other operation, or of no alpha or weight, contributes nothing and leaves
/// the record as it was. The record starts over (not hit); the hit byte is set only when a sample wrote the
/// result, and from then on the result is what the next sample composites over.
class GlimmetPixelComposite {
  public:
    GlimmetPixelComposite(const PF_PixelFloat& source, bool compositeOverInput, GlimmetPixelRecord& record)
        : m_source(source), m_compositeOverInput(compositeOverInput), m_record(record) {
        record.hit = 0;
    }
    /// Adds one sample: colour is red, green, blue, alpha. Inline: the lookup hands over every sample it
    /// finds straight to it.
    void Add(int32_t operation, const float colour[4], float strength, float distance);

    /// Whether samples of the operation draw (as Add draws them).
    static bool Draws(int32_t operation) { return operation == kDraw; }
    /// What a draw of several pixels at once reads: the base the next sample composites over, the source,
    /// and whether the next draw's paint stands alone (no composite over the input, not hit yet).
    void ReadForLanes(const PF_PixelFloat*& base, const PF_PixelFloat*& source, bool& alone) const {
        base = &Base(), source = &m_source, alone = !m_compositeOverInput && !m_record.hit;
    }
    /// A draw's result computed for this pixel elsewhere (as Draw would write it).
    void TakeResult(const PF_PixelFloat& result) {
        m_record.result = result;
        m_record.hit = 1;
    }

  private:
    enum Operation : int32_t { kDraw = 1, kErase = 2, kRestore = 3, kRestoreAlso = 4, kLiveDraw = 9 };

    /// Write the record's result for a sample of alpha a and weight w, neither 0.
    void Draw(const float colour[4], float a, float w);
    void Erase(float a, float w);
    void Restore(float w);
    /// What the next sample composites over.
    const PF_PixelFloat& Base() const { return m_record.hit ? m_record.result : m_source; }

    const PF_PixelFloat m_source;
    const bool m_compositeOverInput;
    GlimmetPixelRecord& m_record;
};

/// Composites the samples found for one pixel, in order, over the source pixel into the record's result
/// (as GlimmetPixelComposite).
void RenderGlimmetPixel(std::span<const TavrinGlimmetSampleData* const> samples, const PF_PixelFloat& source,
                        bool compositeOverInput, GlimmetPixelRecord& record);

/// What stage 1 asks the glimmet lookup for one pixel: the surface point the UV pass shows there, the
/// distance to the neighbouring pixels' points (the search radius), and the object the ID pass names.
struct GlimmetQuery {
    double u = 0, v = 0, w = 0;
    float radius = 0;
    TavrinMaterialID material;  ///< flag 0: no ID pass pixel
    float idAlpha = 0;
};

/// The UV pass rows stage 1 has read, kept from one row to the next that a thread renders, so that a row
/// reads anew only the pass row below it, and the distances between them, so that a row measures anew only
/// the distances to the row below it. Valid while the pass images stay as they are (one render); give each
/// thread its own.
struct GlimmetPassRows {
    /// Pass row `pass` of `width` pixels in double precision, one array per coordinate: entry i holds
    /// column i - 1, +infinity where the pixel is not usable or lies outside the pass (one entry before the
    /// first column, several after the last).
    struct Row {
        const PF_PixelFloat* pass = nullptr;
        int32_t width = 0;
        std::vector<double> u, v, w;
    };
    Row rows[3];
    /// The squared distances from each pixel of pass row `upper` to its neighbours on pass row `lower`
    /// (below, below left and below right; the diagonals halved), all `width` pixels of a row measured:
    /// the next row's distances above. Entry i holds column i - 1; the entries beyond the row never win.
    struct Distances {
        const PF_PixelFloat* upper = nullptr;  ///< null: nothing kept
        const PF_PixelFloat* lower = nullptr;
        int32_t width = 0;
        std::vector<double> below, belowLeft, belowRight;
    };
    Distances distances[2];
    Distances* above = nullptr;  ///< the row being rendered: the distances kept for it, or null
    Distances* below = nullptr;  ///< the row being rendered: where its distances below go, or null
};

/// How many pixels stage 1 measures its neighbour distances for at once: the widest the CPU runs, or a
/// build named (tests compare them; every build gives the same bits).
enum class GlimmetLanes { kWidest, kTwo, kFour };

/// Whether this CPU (and build) runs `lanes`; kWidest and kTwo always run.
bool GlimmetLanesRun(GlimmetLanes lanes);

/// One row of stage 1.
struct GlimmetStage1Row {
    const void* source = nullptr;  ///< row y, depth code `depth`
    int32_t depth = 1;
    PF_PixelFloat* destination = nullptr;   ///< row y of the first intermediate image (see takeResults)
    const PF_PixelFloat* uv[3] = {};        ///< the UV pass: rows y - 1, y, y + 1 (null outside the image)
    const PF_PixelFloat* id[3] = {};        ///< the ID pass, rows likewise; all null without one
    GlimmetPixelRecord* records = nullptr;  ///< row y
    int32_t width = 0;
    bool compositeOverInput = true;
    GlimmetPassRows* passRows = nullptr;  ///< the pass rows kept by the thread, or null: none kept
    /// The row ends as stage 2 would leave it: the destination takes the record's result where a sample hit
    /// the pixel (marking it taken), while the row is still at hand. The destination is then the second
    /// intermediate image's row, and no stage 2 pass over the row follows.
    bool takeResults = false;
    /// The row's result bits (GlimmetResultWords(width) words), written at the row's end: bit set where a
    /// sample hit the pixel. Null: none written.
    uint64_t* results = nullptr;
    GlimmetLanes lanes = GlimmetLanes::kWidest;  ///< an unavailable build runs kTwo
};

/// The smallest squared UVW distance from pixel x to a usable neighbour (diagonals count half), only
/// neighbours of the same object when withId; 0 when there is none.
double GetShortestAdjacentDistance(const GlimmetStage1Row& row, int32_t x, bool withId);

/// The queries of stage 1 over a run of a row's columns: those where the source and the UV pass show
/// something (a usable UV pass pixel), in column order.
struct GlimmetStage1Batch {
    static constexpr int32_t kColumns = 64;
    int32_t count = 0;
    int32_t columns[kColumns];
    GlimmetQuery queries[kColumns];
    /// Some query may name an object. A row without an ID pass then clears the objects once; while it stays
    /// clear, no query's object is written at all.
    bool objects = false;
};

/// The start of stage 1 on a row: the source loaded into the destination, every record started over, and
/// the pass rows kept that the row reads.
void BeginGlimmetStage1Row(const GlimmetStage1Row& row);
/// The queries of the row's columns from `first` on, at most a batch of them (after BeginGlimmetStage1Row).
void GlimmetStage1Queries(const GlimmetStage1Row& row, int32_t first, GlimmetStage1Batch& batch);
/// The end of stage 1 on a row: without composite over the input, a pixel no sample hit becomes
/// transparent; with takeResults, a pixel a sample hit takes its result; the result bits are written.
void EndGlimmetStage1Row(const GlimmetStage1Row& row);

/// Stage 1 over one row: every pixel starts as the source; where the source and the UV pass show something
/// (a usable UV pass pixel), the samples that lookup(query, composite) finds there are added, each with its
/// lookup distance, in order, to the pixel's composite. Without composite over the input, a pixel no sample
/// hit becomes transparent. With takeResults, the row ends as stage 2 leaves it. A template: the lookup is
/// called for every pixel, and goes inline. Always inline into its caller: as a function of its own it saves
/// and restores the row's loop state around every pixel's lookup (measured: about 7 instructions a pixel
/// more).
///
/// A lookup that also takes four queries at once, `lookup.Four(queries, pixels)` (each pixel's samples
/// composited as the lookup of its query alone composites them), gets the batch's queries four by four, the
/// rest one by one.
template <class Lookup>
[[gnu::always_inline]] inline void GlimmetStage1RowRender(const GlimmetStage1Row& row, Lookup&& lookup) {
    constexpr bool kFour = requires(const GlimmetQuery* queries, GlimmetPixelComposite(&pixels)[4]) {
        lookup.Four(queries, pixels);
    };
    const auto pixel = [&](int32_t x) {
        return GlimmetPixelComposite(row.destination[x], row.compositeOverInput, row.records[x]);
    };
    BeginGlimmetStage1Row(row);
    GlimmetStage1Batch batch;
    for (int32_t first = 0; first < row.width; first += GlimmetStage1Batch::kColumns) {
        GlimmetStage1Queries(row, first, batch);
        int32_t i = 0;
        if constexpr (kFour)
            for (; i + 4 <= batch.count; i += 4) {
                const int32_t* x = &batch.columns[i];
                GlimmetPixelComposite pixels[4] = {pixel(x[0]), pixel(x[1]), pixel(x[2]), pixel(x[3])};
                lookup.Four(std::as_const(batch).queries + i, pixels);
            }
        for (; i < batch.count; ++i) {
            GlimmetPixelComposite one = pixel(batch.columns[i]);
            lookup(std::as_const(batch.queries[i]), one);
        }
    }
    EndGlimmetStage1Row(row);
}

/// Stage 2 over one row: the record's result where a sample hit the pixel (marking it taken), else the
/// first intermediate image's pixel.
void GlimmetStage2Row(GlimmetPixelRecord* records, const PF_PixelFloat* first, PF_PixelFloat* second,
                      int32_t width);

/// The coverage of the UV pass rows stage 3 has read (bit i of word k: pixel 64 k + i has alpha above 0),
/// kept from one row to the next that a thread renders, so that a row reads anew only the pass row below
/// it. Valid while the pass image stays as it is (one render); give each thread its own.
struct GlimmetCoverageRows {
    struct Row {
        const PF_PixelFloat* pass = nullptr;  ///< null: nothing kept
        int32_t width = 0;
        std::vector<uint64_t> words;
    };
    Row rows[3];
};

/// One row of stage 3.
struct GlimmetStage3Row {
    const PF_PixelFloat* rows[3] = {};   ///< the second intermediate image: rows y - 1, y, y + 1
    const PF_PixelFloat* edges[3] = {};  ///< the edge image (ID pass, else UV pass): rows y - 1, y, y + 1
    bool edgeIsID = false;
    const GlimmetPixelRecord* records = nullptr;  ///< row y
    /// Row y's result bits as stage 1 wrote them, or null: the records tell which pixels have a result.
    const uint64_t* results = nullptr;
    const void* background = nullptr;  ///< row y, depth as the output
    void* output = nullptr;            ///< row y
    int32_t depth = 1;
    int32_t width = 0;
    bool interior = false;  ///< 0 < y < height - 1: rows y - 1 and y + 1 exist
    int32_t edgeAntiAliasing = 1;
    bool compositeOverInput = true;
    GlimmetCoverageRows* coverageRows = nullptr;  ///< the coverage kept by the thread, or null: none kept
};

/// Stage 3 over one row: a pixel with a glimmet result shows it, smoothed over its 3 x 3 neighbourhood when
/// it lies inside the image on an object or coverage edge; a pixel without one shows the background when
/// paint is composited over the input, else it is transparent (all channels 0).
void GlimmetStage3RowRender(const GlimmetStage3Row& row);

/// Keys out the empty pixels of a float pass row: alpha becomes 0 where the colour is exactly black, and
/// where any channel is not finite.
void KeyOutBlackRow(PF_PixelFloat* row, int32_t width);

/// Loads a row of width pixels of depth code 1, 2 or 3 into float pixels (a pass image read from an 8- or
/// 16-bit world is converted, never reinterpreted).
void LoadRowAsFloat(const void* row, int32_t depth, PF_PixelFloat* out, int32_t width);

/// Rows of pixels of one depth code (a float destination has depth 3).
struct PassImageView {
    void* data = nullptr;
    int64_t rowBytes = 0;
    int32_t depth = 3;
    int32_t width = 0;
    int32_t height = 0;
};

/// Places src into the float image dst with src's corner at (dx, dy), converted to float; what falls
/// outside dst is cut, the rest of dst is left as it was.
void PlaceAsFloat(const PassImageView& src, const PassImageView& dst, int32_t dx, int32_t dy);

inline void GlimmetPixelComposite::Add(int32_t operation, const float colour[4], float strength,
                                       float distance) {
    const float a = colour[3], w = (1.0f - distance) * strength;
    // A product neither 0 nor NaN says at once that neither factor is 0 (the draw takes the same product);
    // the factors are tested apart only where it underflows or a factor is not finite.
    if (!(std::fabs(a * w) > 0) && (a == 0 || w == 0)) return;
    // Most samples draw: that test comes first.
    if (operation == kDraw || operation == kLiveDraw) return Draw(colour, a, w);
    switch (operation) {
        case kErase:
            return Erase(a, w);
        case kRestore:
        case kRestoreAlso:
            return m_compositeOverInput ? Restore(w) : Erase(a, w);
        default:
            return;
    }
}

// Over the base, never above the source's alpha; without composite over the input, the first hit is the
// paint alone at the source's alpha.
inline void GlimmetPixelComposite::Draw(const float colour[4], float a, float w) {
    const PF_PixelFloat paint{a, colour[0], colour[1], colour[2]};
    if (!m_compositeOverInput && !m_record.hit) {
        m_record.result = {a * w * m_source.alpha, colour[0], colour[1], colour[2]};
    } else {
        CompositeNormal(paint, w, Base(), 1.0f, m_record.result);
        m_record.result.alpha = std::min(m_record.result.alpha, m_source.alpha);
    }
    m_record.hit = 1;
}

// The base's alpha scaled by 1 - a x w; without composite over the input, the first hit is transparent.
inline void GlimmetPixelComposite::Erase(float a, float w) {
    if (!m_compositeOverInput && !m_record.hit) {
        m_record.result = PF_PixelFloat{0, 0, 0, 0};
    } else {
        const PF_PixelFloat base = Base();
        m_record.result = {(1.0f - a * w) * base.alpha, base.red, base.green, base.blue};
    }
    m_record.hit = 1;
}

// The source over the base.
inline void GlimmetPixelComposite::Restore(float w) {
    CompositeNormal(m_source, w, Base(), 1.0f, m_record.result);
    m_record.hit = 1;
}

}  // namespace tavrin
