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
    PF_LayerDef first;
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

void Stage1Row(GlimmetFrame& frame, int32_t y) {
    KeyInfo& key = frame.key;
    tavrin::GlimmetStage1Row row;
    row.source = RowOf<const char>(*key.sourceWorld, y), row.depth = key.depthCode;
    row.destination = RowOf<PF_PixelFloat>(frame.first, y);
    ThreeRows(key.uvWorld, y, row.uv);
    if (key.idWorld != nullptr) ThreeRows(key.idWorld, y, row.id);
    row.records = &frame.records[size_t(y) * frame.width];
    row.width = frame.width;
    row.compositeOverInput = key.compositeOverInput != 0;
    // The samples produced for a line are dropped when the record serves the next one.
    RowAccess kept(frame.accessRecords);
    row.passRows = &(*kept).passRows;
    (*kept).holder.Rewind();
    TavrinMeshAccessData& access = (*kept).access;
    access.textureAABoost = key.textureAntiAliasingBoost;
    GiveLiveLayer(key, access);
    tavrin::GlimmetRowLookup lookup(frame.supermesh, access, row.id[1] != nullptr);
    tavrin::GlimmetStage1RowRender(row, lookup);
}

void Stage3Row(GlimmetFrame& frame, int32_t y) {
    KeyInfo& key = frame.key;
    tavrin::GlimmetStage3Row row;
    ThreeRows(&frame.second, y, row.rows);
    row.edgeIsID = key.idWorld != nullptr;
    ThreeRows(row.edgeIsID ? key.idWorld : key.uvWorld, y, row.edges);
    row.records = &frame.records[size_t(y) * frame.width];
    row.background = RowOf<const char>(*key.backgroundWorld, y);
    row.output = RowOf<char>(*key.outputWorld, y);
    row.depth = key.depthCode, row.width = frame.width;
    row.interior = y > 0 && y < frame.height - 1;
    row.edgeAntiAliasing = key.edgeAntiAliasing;
    row.compositeOverInput = key.compositeOverInput != 0;
    // The coverage of the pass rows above is met again where a record rendered them.
    RowAccess kept(frame.accessRecords);
    row.coverageRows = &(*kept).coverageRows;
    tavrin::GlimmetStage3RowRender(row);
}

PF_Err RunStages(GlimmetFrame& frame) {
    PF_Err err = Rows(frame, [&frame](int32_t y) { Stage1Row(frame, y); });
    if (!err)
        err = Rows(frame, [&frame](int32_t y) {
            tavrin::GlimmetStage2Row(&frame.records[size_t(y) * frame.width],
                                     RowOf<const PF_PixelFloat>(frame.first, y),
                                     RowOf<PF_PixelFloat>(frame.second, y), frame.width);
        });
    if (!err) err = Rows(frame, [&frame](int32_t y) { Stage3Row(frame, y); });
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
        GlimmetFrame frame{key,
                           *renderData.supermesh,
                           basic,
                           std::min(out.width, key.sourceWorld->width),
                           out.height,
                           scratch->Records(),
                           scratch->First(out.width, out.height),
                           scratch->Second(out.width, out.height)};
        return RunStages(frame);
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (const OX_EXCEPTION&) {
        return PF_Err_OUT_OF_MEMORY;
    }
}
