#include "shell/TavrinGlimmetRender.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "GlimmetStages.h"
#include "GlimmetSupermeshLookup.h"
#include "foundation/OX_Exception.h"
#include "foundation/OX_HostImageBuffer.h"
#include "foundation/RowPass.h"
#include "glimmet/TavrinMeshAccessData.h"
#include "shell/GlimmetScratch.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinRenderData.h"

namespace {

using tavrin::GlimmetPixelRecord;

template <class T>
T* RowOf(const PF_LayerDef& world, int32_t y) {
    return reinterpret_cast<T*>(static_cast<char*>(world.data) + std::int64_t(world.rowbytes) * y);
}

// Rows y - 1, y and y + 1 of a float world, null outside it.
void ThreeRows(const PF_LayerDef* world, int32_t y, const PF_PixelFloat* rows[3]) {
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t r = y - 1 + i;
        rows[i] = world != nullptr && r >= 0 && r < world->height ? RowOf<PF_PixelFloat>(*world, r) : nullptr;
    }
}

// A lookup record with the pool its produced samples come from.
struct RowLookup {
    explicit RowLookup(SPBasicSuite* basic) : holder(basic) { access.dispenserHolder = &holder; }
    RowLookup(const RowLookup&) = delete;
    RowLookup& operator=(const RowLookup&) = delete;
    TavrinSampleDispenserHolder holder;
    TavrinMeshAccessData access;
    tavrin::GlimmetPassRows passRows;          ///< the pass rows read, valid for the render's pass images
    tavrin::GlimmetCoverageRows coverageRows;  ///< stage 3's coverage of them, likewise
};

// Lookup records kept across the rows of stage 1 (and of stage 3, for their coverage rows): a row takes one
// a finished row gave back, so the candidate lists and the pass rows of the rows above are met again, and
// the sample pool's memory is taken once per record rather than once per row. Each row holds its record
// alone.
class AccessRecords {
  public:
    explicit AccessRecords(SPBasicSuite* basic) : m_basic(basic) {}
    std::unique_ptr<RowLookup> Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_free.empty()) return std::make_unique<RowLookup>(m_basic);
        std::unique_ptr<RowLookup> record = std::move(m_free.back());
        m_free.pop_back();
        return record;
    }
    void Give(std::unique_ptr<RowLookup> record) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(std::move(record));
    }

  private:
    SPBasicSuite* m_basic;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<RowLookup>> m_free;
};

// A row's record, given back on every path.
class RowAccess {
  public:
    explicit RowAccess(AccessRecords& records) : m_records(records), m_record(records.Take()) {}
    ~RowAccess() { m_records.Give(std::move(m_record)); }
    RowAccess(const RowAccess&) = delete;
    RowAccess& operator=(const RowAccess&) = delete;
    RowLookup& operator*() const { return *m_record; }

  private:
    AccessRecords& m_records;
    std::unique_ptr<RowLookup> m_record;
};

// What the three stages share.
struct GlimmetFrame {
    KeyInfo& key;
    const TavrinSupermesh& supermesh;
    SPBasicSuite* basic;
    int32_t width;
    int32_t height;
    GlimmetPixelRecord* records;
    uint64_t* results;  ///< the rows' result bits, GlimmetResultWords(width) words a row
    PF_LayerDef second;
    AccessRecords accessRecords{basic};
};

// A row pass that turns a lookup's memory exhaustion into error 4.
PF_Err Rows(GlimmetFrame& frame, const std::function<void(int32_t y)>& row) {
    return IterateRows(frame.basic, frame.key.in_data, frame.height,
                       [&row](const RowPassCall& call) -> PF_Err {
                           if (call.Aborted()) return PF_Interrupt_CANCEL;
                           try {
                               row(call.index);
                           } catch (const OX_EXCEPTION&) {
                               return PF_Err_OUT_OF_MEMORY;
                           } catch (const std::bad_alloc&) {
                               return PF_Err_OUT_OF_MEMORY;
                           }
                           return PF_Err_NONE;
                       });
}

float DownsampleFactor(const PF_RationalScale& scale) {
    return scale.num > 0 && scale.den > 0 ? float(scale.num) / float(scale.den) : 1.0f;
}

// The live layer as the lookup reads it: a view on its float pixels, and live-layer pixels per layer
// pixel (the paint's cells are full-size layer pixels, the live layer comes at the render's down-sample).
void GiveLiveLayer(const KeyInfo& key, TavrinMeshAccessData& access) {
    const PF_LayerDef* live = key.liveWorld;
    if (live == nullptr || live->data == nullptr || live->width <= 0 || live->height <= 0) return;
    access.liveLayer.Init(live->data, int(live->rowbytes / A_long(sizeof(PF_PixelFloat))), live->width,
                          live->height, OX_GenericImageBuffer::kFloatBitsPerPixel);
    access.liveScaleX = DownsampleFactor(key.in_data->downsample_x);
    access.liveScaleY = DownsampleFactor(key.in_data->downsample_y);
}

// The working state of one stage callback for one line: the frame's worlds and pixel records, and line y.
class TavrinProcessGlimmetLine {
  public:
    TavrinProcessGlimmetLine(GlimmetFrame& frame, int32_t y) : m_frame(frame), m_key(frame.key), m_y(y) {}

    /// Stage 1, which ends each row as stage 2 leaves it.
    void RenderOutputLineStage1();
    void RenderOutputLineStage3();

  private:
    /// Row y of the source, the second intermediate world, the passes (rows y - 1 to y + 1) and the records.
    void Stage1SetPixelPointers(tavrin::GlimmetStage1Row& row) const;
    /// Rows y - 1 to y + 1 of the second intermediate world and of the edge image, row y of the records,
    /// the background and the output.
    void Stage3SetPixelPointers(tavrin::GlimmetStage3Row& row) const;
    /// Row y's result bits: stage 1 writes them, stage 3 reads them in place of the records' flags.
    uint64_t* ResultsOfRow() const {
        return m_frame.results + size_t(m_y) * size_t(tavrin::GlimmetResultWords(m_frame.width));
    }

    GlimmetFrame& m_frame;
    KeyInfo& m_key;
    const int32_t m_y;
};

void TavrinProcessGlimmetLine::Stage1SetPixelPointers(tavrin::GlimmetStage1Row& row) const {
    row.source = RowOf<const char>(*m_key.sourceWorld, m_y), row.depth = m_key.depthCode;
    // Stage 2 is taken at the end of each row of stage 1, while the row is at hand: the rows go straight
    // into the second intermediate world, and no pass of its own reads them back.
    row.destination = RowOf<PF_PixelFloat>(m_frame.second, m_y), row.takeResults = true;
    ThreeRows(m_key.uvWorld, m_y, row.uv);
    if (m_key.idWorld != nullptr) ThreeRows(m_key.idWorld, m_y, row.id);
    row.records = &m_frame.records[size_t(m_y) * m_frame.width];
    row.results = ResultsOfRow();
    row.width = m_frame.width;
    row.compositeOverInput = m_key.compositeOverInput != 0;
}

void TavrinProcessGlimmetLine::RenderOutputLineStage1() {
    tavrin::GlimmetStage1Row row;
    Stage1SetPixelPointers(row);
    // The samples produced for a line are dropped when the record serves the next one.
    RowAccess kept(m_frame.accessRecords);
    row.passRows = &(*kept).passRows;
    (*kept).holder.Rewind();
    TavrinMeshAccessData& access = (*kept).access;
    access.textureAABoost = m_key.textureAntiAliasingBoost;
    GiveLiveLayer(m_key, access);
    tavrin::GlimmetRowLookup lookup(m_frame.supermesh, access, row.id[1] != nullptr);
    tavrin::GlimmetStage1RowRender(row, lookup);
}

void TavrinProcessGlimmetLine::Stage3SetPixelPointers(tavrin::GlimmetStage3Row& row) const {
    ThreeRows(&m_frame.second, m_y, row.rows);
    row.edgeIsID = m_key.idWorld != nullptr;
    ThreeRows(row.edgeIsID ? m_key.idWorld : m_key.uvWorld, m_y, row.edges);
    row.records = &m_frame.records[size_t(m_y) * m_frame.width];
    row.results = ResultsOfRow();
    row.background = RowOf<const char>(*m_key.backgroundWorld, m_y);
    row.output = RowOf<char>(*m_key.outputWorld, m_y);
    row.depth = m_key.depthCode, row.width = m_frame.width;
    row.interior = m_y > 0 && m_y < m_frame.height - 1;
}

void TavrinProcessGlimmetLine::RenderOutputLineStage3() {
    tavrin::GlimmetStage3Row row;
    Stage3SetPixelPointers(row);
    row.edgeAntiAliasing = m_key.edgeAntiAliasing;
    row.compositeOverInput = m_key.compositeOverInput != 0;
    // The coverage of the pass rows above is met again where a record rendered them.
    RowAccess kept(m_frame.accessRecords);
    row.coverageRows = &(*kept).coverageRows;
    tavrin::GlimmetStage3RowRender(row);
}

// The line callbacks of the stages (stage 2 within stage 1's).
void RenderOutputLineStage1(GlimmetFrame& frame, int32_t y) {
    TavrinProcessGlimmetLine(frame, y).RenderOutputLineStage1();
}

void RenderOutputLineStage3(GlimmetFrame& frame, int32_t y) {
    TavrinProcessGlimmetLine(frame, y).RenderOutputLineStage3();
}

PF_Err RunStages(GlimmetFrame& frame) {
    PF_Err err = Rows(frame, [&frame](int32_t y) { RenderOutputLineStage1(frame, y); });
    if (!err) err = Rows(frame, [&frame](int32_t y) { RenderOutputLineStage3(frame, y); });
    return err;
}

bool Usable(const KeyInfo& key) {
    const PF_LayerDef* out = key.outputWorld;
    const auto fits = [out](const PF_LayerDef* w) {
        return w != nullptr && w->width >= out->width && w->height >= out->height;
    };
    return out != nullptr && fits(key.sourceWorld) && fits(key.backgroundWorld) && fits(key.uvWorld) &&
           (key.idWorld == nullptr || fits(key.idWorld));
}

// The instance's kept working memory for one render, given back on every path.
class KeptScratch {
  public:
    KeptScratch(GlimmetScratchCache& cache, SPBasicSuite* basic, A_long width, A_long height)
        : m_cache(cache), m_scratch(cache.Take(basic, width, height)) {}
    ~KeptScratch() { m_cache.Keep(std::move(m_scratch)); }
    KeptScratch(const KeptScratch&) = delete;
    KeptScratch& operator=(const KeptScratch&) = delete;
    GlimmetScratch* operator->() const { return m_scratch.get(); }

  private:
    GlimmetScratchCache& m_cache;
    std::unique_ptr<GlimmetScratch> m_scratch;
};

}  // namespace

PF_Err RenderGlimmetStages(KeyInfo& key, TavrinRenderData& renderData) {
    if (!Usable(key) || !renderData.supermesh) return PF_Err_BAD_CALLBACK_PARAM;
    std::shared_lock<std::shared_mutex> render(renderData.renderMutex);
    renderData.glimmetRenderThread = std::this_thread::get_id();
    SPBasicSuite* basic = key.in_data->pica_basicP;
    const PF_LayerDef& out = *key.outputWorld;
    try {
        KeptScratch scratch(renderData.glimmetScratch, basic, out.width, out.height);
        if (!scratch->Usable()) return PF_Err_OUT_OF_MEMORY;
        const int32_t width = std::min(out.width, key.sourceWorld->width);
        GlimmetFrame frame{key,
                           *renderData.supermesh,
                           basic,
                           width,
                           out.height,
                           scratch->Records(),
                           scratch->Results(width, out.height),
                           scratch->Second(out.width, out.height)};
        return RunStages(frame);
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (const OX_EXCEPTION&) {
        return PF_Err_OUT_OF_MEMORY;
    }
}
