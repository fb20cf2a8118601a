#include "shell/TavrinGlimmetGrab.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "GlimmetGrab.h"
#include "ParamPositions.h"
#include "StrokeSampleGrid.h"
#include "TavrinEntityStore.h"
#include "ae/AEGP_SuiteHandler.h"
#include "foundation/OXLD_Utilities.h"
#include "foundation/OX_Exception.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinFileText.h"
#include "shell/TavrinGlimmetLoad.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinPreferences.h"
#include "shell/TavrinRenderData.h"
#include "shell/Tavrin_global_access.h"

namespace tavrin {
namespace {

GlimmetGrabTuning TuningOfPreferences(PF_InData* in_data) {
    std::string path;
    {
        LockedGlobalData global(in_data);
        if (global.Get() == nullptr || global.Get()->pluginFolder.empty()) return {};
        path = global.Get()->pluginFolder + std::string(kPrefsFileName);
    }
    const auto text = ReadFilePrefix(path, kGlimmetGrabTuningReadLimit, TavrinFileMode::Binary);
    return text ? ParseGlimmetGrabTuning(*text) : GlimmetGrabTuning{};
}

// The instance's glimmet samples as they are now, read under the state mutex.
std::vector<TavrinGlimmetSampleData> CurrentSamples(TavrinRenderData& renderData) {
    std::shared_lock<std::shared_mutex> lock(renderData.stateMutex);
    std::vector<TavrinGlimmetSampleData> samples;
    const TavrinSampleArrayRepository* repository = renderData.sampleRepository.get();
    if (repository == nullptr) return samples;
    samples.reserve(std::size_t(repository->SampleCount()));
    for (int32_t i = 0; i < repository->SampleCount(); ++i) samples.push_back(*repository->Sample(i));
    return samples;
}

// One mesh group a grab, after every group already painted: groups made before a reopen keep their own.
int32_t NextMeshGroup(const std::vector<TavrinGlimmetSampleData>& samples) {
    int32_t last = -1;
    for (const auto& s : samples) last = std::max(last, s.meshGroup);
    return last + 1;
}

TavrinGlimmetStore* GlimmetStoreOf(PF_InData* in_data) {
    LockedGlobalData global(in_data);
    return global.Get() != nullptr ? global.Get()->glimmetStore : nullptr;
}

// A new glimmet paint entity holding the samples, written to its data file and then dropped from memory:
// the render data keeps its own copy, and every grab would otherwise hold all samples once more. Like the
// frame paint of strokes, its file is kept only once a saved project refers to it. 0 when the store gives
// no entity.
uint64_t StoreGlimmetEntity(KeyInfo& key, TavrinRenderData& renderData,
                            const std::vector<TavrinGlimmetSampleData>& samples) {
    TavrinGlimmetStore* store = GlimmetStoreOf(key.in_data);
    TavrinEntityData* made = store != nullptr ? store->NewItem() : nullptr;
    if (made == nullptr) return 0;
    auto* entity = static_cast<TavrinGlimmetPaintData*>(made);
    entity->keepFile = 0;
    const std::string_view folder = renderData.cachePath;
    if (folder.size() < sizeof(entity->cacheData.path)) {
        folder.copy(entity->cacheData.path, folder.size());
        entity->cacheData.path[folder.size()] = '\0';
    }
    entity->SerializePreOps(int32_t(samples.size()));
    if (entity->samples == nullptr && !samples.empty()) {
        store->DeleteItem(entity);
        throw OX_EXCEPTION_OUT_OF_MEMORY;
    }
    std::memcpy(entity->samples, samples.data(), samples.size() * sizeof(TavrinGlimmetSampleData));
    entity->loaded = 1;
    store->Add(entity);
    entity->Purge();
    return entity->identifier;
}

// The new glimmet structures swapped in under a new state identifier, and the state published.
void TakeGlimmetData(KeyInfo& key, TavrinRenderData& renderData, uint64_t glimmetUID,
                     TavrinGlimmetData fresh) {
    renderData.SwapGlimmetData(glimmetUID, std::move(fresh));
    renderData.stateUID = OX_GenerateUID64();
    // Seen at once: no stroke is open on this thread now, and the next stroke must not take the new
    // generation for a change under it (it would be emptied and re-stamped while its only conversion ran).
    renderData.meshGenerationSeen = ++renderData.meshGeneration;
    SerializeData(key);
}

// Where the ID pass is black (the passes' "nothing seen") a sample belongs to no object, and the render
// shows it on none.
bool LiesOnAnObject(const TavrinGlimmetSampleData& sample) {
    const TavrinMaterialID& id = sample.materialId;
    return id.flag == 0 || id.red != 0 || id.green != 0 || id.blue != 0;
}

}  // namespace

GrabPassLayers::~GrabPassLayers() {
    if (m_key == nullptr) return;
    m_inputs->DisposeAll(*m_key);
    m_key->uvWorld = m_key->idWorld = m_key->liveWorld = nullptr;
}

PF_Err GrabPassLayers::Fetch(KeyInfo& key, const A_Time& time) {
    key.uvWorld = key.idWorld = key.liveWorld = nullptr;
    if (key.in_data == nullptr || key.effect == nullptr || !GlimmetPassChosen(key.in_data))
        return PF_Err_NONE;
    // Not 128 bits a pixel: no path of the query asks for a checkout, which only a render can serve.
    constexpr int32_t kNoCheckout = 0;
    m_inputs = std::make_unique<TavrinPassInputs>(key.in_data, key.out_data, kNoCheckout);
    m_inputs->Sort();
    m_key = &key;
    // Without an output world each pass keeps its own size and origin.
    PF_LayerDef* const output = key.outputWorld;
    key.outputWorld = nullptr;
    const PF_Err err = m_inputs->Fetch(key, nullptr, time, 0, 0);
    key.outputWorld = output;
    key.renderIncomplete = 0;  // a grab is not a render: its error is returned instead
    return err;
}

GlimmetPassView PassViewOf(const PF_LayerDef* world) {
    if (world == nullptr || world->data == nullptr) return {};
    return {static_cast<const PF_PixelFloat*>(world->data),  world->width,    world->height,
            world->rowbytes / A_long(sizeof(PF_PixelFloat)), world->origin_x, world->origin_y};
}

GlimmetGrabOutcome GrabIntoGlimmetPaint(KeyInfo& key, TavrinRenderData& renderData,
                                        const StrokeSampleGrid& merge, const StrokeGrabRect& rect,
                                        int32_t operation, const RowPassDriver& rows, bool onObjectsOnly) {
    GlimmetGrabOutcome outcome;
    // Without a store the paint would show for this session only, and a glue draw would lose what it glued.
    if (GlimmetStoreOf(key.in_data) == nullptr) {
        outcome.why = kGlimmetNotKeptMessage;
        return outcome;
    }
    if (key.uvWorld == nullptr) {
        outcome.why = kGlimmetNeedsPassMessage;
        return outcome;
    }
    std::vector<TavrinGlimmetSampleData> samples = CurrentSamples(renderData);
    GlimmetGrabInput input;
    input.stroke = merge.View();
    input.gridWidth = merge.Geometry().width;
    input.rect = rect;
    input.uv = PassViewOf(key.uvWorld);
    input.id = PassViewOf(key.idWorld);
    input.tuning = TuningOfPreferences(key.in_data);
    input.meshGroup = NextMeshGroup(samples);
    GlimmetGrabResult grabbed = GrabStrokeGlimmetSide(input, operation, rows);
    // Samples of a grab the host failed are not taken: the stroke is grabbed again whole.
    outcome.error = grabbed.error;
    if (outcome.error != 0) return outcome;
    outcome.added = int32_t(grabbed.samples.size());
    if (grabbed.samples.empty()) {
        const bool glimmetOperation = operation >= kDrawOpDraw && operation <= kDrawOpUnPaint;
        outcome.why = glimmetOperation ? kGlimmetNoSurfaceMessage : kGlimmetOperationMessage;
        return outcome;
    }
    if (onObjectsOnly && key.idWorld != nullptr &&
        std::none_of(grabbed.samples.begin(), grabbed.samples.end(), LiesOnAnObject)) {
        outcome.added = 0;
        outcome.why = kGlimmetNoObjectMessage;
        return outcome;
    }
    samples.insert(samples.end(), grabbed.samples.begin(), grabbed.samples.end());
    outcome.glimmetEntity = StoreGlimmetEntity(key, renderData, samples);
    if (outcome.glimmetEntity == 0) {
        outcome.added = 0;
        outcome.why = kGlimmetNotKeptMessage;
        return outcome;
    }
    TakeGlimmetData(key, renderData, outcome.glimmetEntity,
                    BuildGlimmetData(key.in_data->pica_basicP, samples));
    return outcome;
}

void DeleteGlimmetPaint(KeyInfo& key, TavrinRenderData& renderData) {
    TakeGlimmetData(key, renderData, OX_GenerateUID64(), MakeEmptyGlimmetData(key.in_data->pica_basicP));
}

}  // namespace tavrin
