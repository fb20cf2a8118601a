/*
 * Owns one instance's render state: glimmet samples kept in fixed-size magazines, with a lookup
 * and a mesh over them, plus the preview buffer, fill source slots, paint infos and stroke memory.
 * Init builds the owned objects, and teardown removes the mesh and lookup before the repository
 * they point into. An exclusive state lock guards glimmet swaps, and ScopedStateRead records which
 * threads hold it for reading. The fill source helpers decide, for each frame time, when a fill
 * render is forced and when the cache is invalidated.
 */
#include "shell/TavrinRenderData.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "TavrinEntityData.h"
#include "TavrinEntityStore.h"
#include "TavrinSuiteHandler.h"
#include "ae/AEGP_SuiteHandler.h"
#include "foundation/OXLD_Utilities.h"
#include "foundation/OX_Exception.h"
#include "foundation/OX_HostImageBuffer.h"
#include "shell/Tavrin_onion_skin.h"

namespace {
constexpr int32_t kSampleBytes = int32_t(sizeof(tavrin::TavrinGlimmetSampleData));

}  // namespace

TavrinSampleArrayRepository::TavrinSampleArrayRepository(SPBasicSuite* basicSuite)
    : m_basicSuite(basicSuite), m_dispenser(basicSuite, kGlimmetMagazineBytes) {}

const tavrin::TavrinGlimmetSampleData* TavrinSampleArrayRepository::Add(
    const tavrin::TavrinGlimmetSampleData& sample) {
    // Samples are appended one at a time into the dispenser's magazines, and a failed allocation
    // throws instead of returning null.
    void* place = m_dispenser.GetMem(kSampleBytes);
    if (place == nullptr) throw OX_EXCEPTION_OUT_OF_MEMORY;
    std::memcpy(place, &sample, sizeof sample);
    ++m_sampleCount;
    return static_cast<const tavrin::TavrinGlimmetSampleData*>(place);
}

// Sample i lies in magazine i / kGlimmetSamplesPerMagazine at position i %
// kGlimmetSamplesPerMagazine. With, say, 100 samples per magazine, sample 250 is position 50 of
// magazine 2.
const tavrin::TavrinGlimmetSampleData* TavrinSampleArrayRepository::Sample(int32_t i) const {
    if (i < 0 || i >= m_sampleCount) return nullptr;
    const char* magazine = m_dispenser.MagazineAddress(i / kGlimmetSamplesPerMagazine);
    if (magazine == nullptr) return nullptr;
    const std::size_t offset = std::size_t(i % kGlimmetSamplesPerMagazine) * kSampleBytes;
    return reinterpret_cast<const tavrin::TavrinGlimmetSampleData*>(magazine + offset);
}

TavrinGlimmetData MakeEmptyGlimmetData(SPBasicSuite* basicSuite) {
    TavrinGlimmetData data;
    data.sampleRepository = std::make_unique<TavrinSampleArrayRepository>(basicSuite);
    data.superLUT = std::make_unique<TavrinSuperLUT>(basicSuite);
    data.supermesh = std::make_unique<TavrinSupermesh>();
    return data;
}

// Without a handler, a default one is made just to dispose of the block.
TavrinPaintGeneralInfo::~TavrinPaintGeneralInfo() {
    if (block.data == nullptr) return;
    if (!handler) handler = std::make_unique<OXLD_CrossMemHandler>();
    handler->Dispose(block);
}

TavrinPreviewBuffer::~TavrinPreviewBuffer() {
    Release();
}

void TavrinPreviewBuffer::Release() {
    if (world == nullptr) return;
    try {
        AEGP_SuiteHandler suites(basicSuite);
        suites.Get<AEGP_WorldSuite3>().AEGP_Dispose(world);
    } catch (...) {
        // Without the world suite the world stays with the host, which frees it with the project.
    }
    // The handle is cleared even when disposal threw, so a second Release does nothing.
    world = nullptr;
    view = PF_LayerDef{};
}

TavrinFillSource::~TavrinFillSource() {
    Release();
}

void TavrinFillSource::Release() {
    std::lock_guard<std::mutex> lock(mutex);
    state = 0;
    slotBuffer[0].reset();
    slotBuffer[1].reset();
}

namespace {

bool SameTime(const A_Time& a, const A_Time& b) {
    return a.value == b.value && a.scale == b.scale;
}

}  // namespace

// Slot 0 is tried before slot 1. A match needs a buffer, a fill state equal to kind and the same
// time value and scale, so 1/24 and 2/48 differ. The result is also kept in chosenSlot, which is
// -1 when nothing matches.
int32_t FindFillSourceSlot(TavrinFillSource& fill, int32_t kind, const A_Time& time) {
    fill.chosenSlot = -1;
    for (int32_t slot = 0; slot < 2 && fill.chosenSlot < 0; ++slot)
        if (fill.slotBuffer[slot] && fill.state == kind && SameTime(fill.slotTime[slot], time))
            fill.chosenSlot = slot;
    return fill.chosenSlot;
}

int32_t UsableFillSourceSlot(TavrinFillSource& fill, int32_t kind, const A_Time& time) {
    const int32_t slot = FindFillSourceSlot(fill, kind, time);
    // A found slot counts as usable only when its UID is non-zero.
    return slot >= 0 && fill.slotUID[slot] != 0 ? slot : -1;
}

// Counts requests for each frame time. The first request at a new time forces a render (count 1),
// the second forces again (count 2), and the third forces and invalidates the cache (count 3).
// After that nothing is requested until the time changes, a usable slot appears, or the fill tool
// is left.
FillSourceRequest StepFillSourceRequest(TavrinFillSource& fill, bool fillTool, int32_t kind,
                                        const A_Time& time) {
    std::lock_guard<std::mutex> lock(fill.mutex);
    FillSourceRequest request;
    // Leaving the fill tool clears the state and the counts, so the next miss starts again at one
    // forced render.
    if (!fillTool) {
        fill.state = fill.requestCount = 0;
        fill.cacheInvalidated = 0;
        return request;
    }
    // A usable slot resets the count, so a later miss at the same time forces again before it
    // invalidates.
    if (UsableFillSourceSlot(fill, kind, time) >= 0) {
        fill.requestCount = 0;
        fill.cacheInvalidated = 0;
        return request;
    }
    fill.state = kind;
    if (!SameTime(fill.armedTime, time)) {
        fill.armedTime = time;
        fill.requestCount = 1;
        request.forceRender = true;
    } else if (fill.requestCount == 2) {
        fill.cacheInvalidated = 1;
        fill.requestCount = 3;
        request.forceRender = request.invalidateCache = true;
    } else if (fill.requestCount < 2) {
        ++fill.requestCount;
        request.forceRender = true;
    }
    return request;
}

TavrinRenderData::TavrinRenderData(TavrinFrameStore* frameStore, TavrinFillStore* fillStore,
                                   SPBasicSuite* basic)
    : basicSuite(basic) {
    Init(frameStore, fillStore, basic);
#ifdef _WIN32
    // A reader-writer lock of the mingw thread runtime sets itself up on first use; take each once here,
    // before render threads can reach it together.
    std::unique_lock<std::shared_mutex>{stateMutex}.unlock();
    std::unique_lock<std::shared_mutex>{renderMutex}.unlock();
#endif
}

void TavrinRenderData::Init(TavrinFrameStore* frameStore, TavrinFillStore* fillStore, SPBasicSuite* basic) {
    basicSuite = basic;
    stateUID = 0;
    glimmetPaintUID = 0;
    TavrinGlimmetData glimmet = MakeEmptyGlimmetData(basic);
    // The meshes and the lookup point into the repository: they go first.
    supermesh.reset();
    superLUT.reset();
    sampleRepository = std::move(glimmet.sampleRepository);
    superLUT = std::move(glimmet.superLUT);
    supermesh = std::move(glimmet.supermesh);
    changeCounter = std::make_unique<std::atomic<int32_t>>(0);
    framePaintInfo = std::make_unique<TavrinFramePaintGeneralInfo>(frameStore);
    fillInfo = std::make_unique<TavrinFillPaintGeneralInfo>(fillStore);
    previewBuffer = std::make_unique<TavrinPreviewBuffer>(basic);
    onionCache = std::make_shared<OnionCacheState>();
    SetInitialValues();
    // From the clock as rand() is seeded: a session that plays a timeline jitters the same on every run.
    tavrin::SeedColourJitter(*strokeConversion,
                             static_cast<uint32_t>(OX_GetSystemTimeAsSecondsWithMiliseconds()));
}

// The initial values of the plain fields; the owned objects are made by Init.
void TavrinRenderData::SetInitialValues() {
    grabRequest = 0;
    previewGrid = nullptr;
    pendingStrokeSteps = rasterStepCounter = previewedStep = 0;
    renderedWhilePending = 0;
    strokeGridSaved = 0;
    brushEngineValue27 = 0;
    brushKind = 1;
    lastOutput = TavrinOutputGeometry{};
    previewSaved = 0;
    previewBufferStale = 1;
    brushEngineValue36 = 0;
    strokeBounds[0] = strokeBounds[1] = 1000000;
    strokeBounds[2] = strokeBounds[3] = -1000000;
    brushEngineByte38 = 0;
    brushEngineValue39 = -1;
    brushBlockIndex = 0;
    brushChanged = 0;
    activeBrushUID = galleryBrushUID = brushEngineValue44c = brushEngineValue44d = 0;
    pendingBrushSelection = 0;
    pendingBrushUID = 0;
    hasSource = true;
    brushEngineValues47[0] = brushEngineValues47[1] = 0;
    cachePath[0] = '\0';
}

// The monitor forgets a folder dialog queued for this instance; the members then go in reverse order of
// declaration, which puts the supermesh and the lookup before the repository they point into.
TavrinRenderData::~TavrinRenderData() {
    WithTavrinSuite(basicSuite,
                    [this](const AEGP_TavrinSuite1& suite) { suite.InvalidateInstanceHandles(); });
    supermesh.reset();
    superLUT.reset();
    sampleRepository.reset();
    // Stroke memory is released through a handler with heap fallback allowed, and only when either
    // block holds data.
    if (strokeMemory[0].first.data != nullptr || strokeMemory[1].first.data != nullptr) {
        OXLD_CrossMemHandler memory(basicSuite);
        memory.SetHeapFallbackAllowed(true);
        memory.Dispose(strokeMemory[0].first);
        memory.Dispose(strokeMemory[1].first);
    }
}

void TavrinRenderData::ReplaceChangeCounter(int32_t value) {
    changeCounter = std::make_unique<std::atomic<int32_t>>(value);
}

// Installs fresh glimmet data under the exclusive state lock, unless the same uid is already
// installed with a repository. The old data leaves through fresh and is freed after the lock is
// released, mesh and lookup before the repository. Returns whether a swap happened.
bool TavrinRenderData::SwapGlimmetData(uint64_t uid, TavrinGlimmetData&& fresh) {
    {
        std::unique_lock<std::shared_mutex> lock(stateMutex);
        if (glimmetPaintUID == uid && sampleRepository) return false;
        glimmetPaintUID = uid;
        std::swap(sampleRepository, fresh.sampleRepository);
        std::swap(superLUT, fresh.superLUT);
        std::swap(supermesh, fresh.supermesh);
    }
    fresh.supermesh.reset();
    fresh.superLUT.reset();
    fresh.sampleRepository.reset();
    return true;
}

ScopedStateRead::ScopedStateRead(TavrinRenderData& renderData)
    : m_renderData(renderData), m_lock(renderData.stateMutex) {
    // The id is recorded only after the shared lock is taken and is removed before that lock is
    // released, since members are destroyed after the destructor body. One entry is kept per read,
    // so a thread holding two reads appears twice.
    std::lock_guard<std::mutex> lock(renderData.stateHoldersMutex);
    renderData.stateHolders.push_back(std::this_thread::get_id());
}

ScopedStateRead::~ScopedStateRead() {
    std::lock_guard<std::mutex> lock(m_renderData.stateHoldersMutex);
    std::vector<std::thread::id>& holders = m_renderData.stateHolders;
    const auto held = std::find(holders.begin(), holders.end(), std::this_thread::get_id());
    if (held != holders.end()) holders.erase(held);
}

// True while any ScopedStateRead made on this thread is alive; it does not report the exclusive
// lock that SwapGlimmetData takes.
bool TavrinRenderData::StateLockedByThisThread() {
    std::lock_guard<std::mutex> lock(stateHoldersMutex);
    return std::find(stateHolders.begin(), stateHolders.end(), std::this_thread::get_id()) !=
           stateHolders.end();
}
