// One effect instance's render data: the state that rendering, the onion skin, the glimmet lookups and the
// brush engine share across host calls. The session block owns it; it dies with the block.
//
// Locks: the state mutex guards the glimmet data (glimmet paint identifier, sample repository, super LUT,
// supermesh). Each smart-render call holds it shared for its whole length; writers of the glimmet data
// build their new structures aside and take it exclusively only to swap them in. The render mutex is held
// shared by the glimmet stages and exclusively by the preview pass and the stroke rasterizer; the step
// mutex guards the stroke step counters. Lock order: state mutex, entity shared locks, render mutex.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "FillGridCache.h"
#include "StrokeConversionHolder.h"
#include "TavrinSamples.h"
#include "ae/AEGP_RenderSuites.h"
#include "ae/AE_Effect.h"
#include "ae/AE_ParamUtils.h"
#include "ae/SPBasic.h"
#include "brush/CloneSource.h"
#include "foundation/OXLD_Memory_Handler.h"
#include "foundation/OX_MemDispenser.h"
#include "glimmet/TavrinSupermesh.h"
#include "shell/GlimmetScratch.h"

class TavrinEntityStore;
class TavrinFrameStore;
class TavrinFillStore;
class OX_HostImageBuffer;
struct OnionCacheState;

/// Room of the render data's cache folder, terminator included.
inline constexpr std::size_t kCachePathSize = 1024;
/// A glimmet sample magazine holds exactly this many 80-byte samples (800,000 bytes).
inline constexpr int32_t kGlimmetSamplesPerMagazine = 10000;
inline constexpr int32_t kGlimmetMagazineBytes =
    kGlimmetSamplesPerMagazine * int32_t(sizeof(tavrin::TavrinGlimmetSampleData));

/// The loaded glimmet samples: copies in pooled magazines, freed all at once with the repository.
class TavrinSampleArrayRepository {
  public:
    explicit TavrinSampleArrayRepository(SPBasicSuite* basicSuite);
    TavrinSampleArrayRepository(const TavrinSampleArrayRepository&) = delete;
    TavrinSampleArrayRepository& operator=(const TavrinSampleArrayRepository&) = delete;

    /// Copies the sample into the next 80-byte place; throws OX_EXCEPTION 1 when no magazine can be had.
    const tavrin::TavrinGlimmetSampleData* Add(const tavrin::TavrinGlimmetSampleData& sample);
    int32_t SampleCount() const { return m_sampleCount; }
    bool Empty() const { return m_sampleCount == 0; }
    /// Sample i: magazine i / 10,000 at offset (i mod 10,000) x 80. Null outside 0..count-1.
    const tavrin::TavrinGlimmetSampleData* Sample(int32_t i) const;
    const OX_MemDispenser& Dispenser() const { return m_dispenser; }

  private:
    SPBasicSuite* m_basicSuite;
    OX_MemDispenser m_dispenser;
    int32_t m_sampleCount = 0;
};

/// The glimmet structures of one glimmet paint, built together and swapped in together. Members are
/// destroyed in reverse order: the supermesh and the lookup table go before the repository they point into.
struct TavrinGlimmetData {
    std::unique_ptr<TavrinSampleArrayRepository> sampleRepository;
    std::unique_ptr<TavrinSuperLUT> superLUT;
    std::unique_ptr<TavrinSupermesh> supermesh;
};

/// Empty structures for the host suites (no samples, no meshes, an empty lookup).
TavrinGlimmetData MakeEmptyGlimmetData(SPBasicSuite* basicSuite);

/// General information about the frames of one store (frame paint or fill) and its scratch block.
struct TavrinPaintGeneralInfo {
    explicit TavrinPaintGeneralInfo(TavrinEntityStore* entityStore) : store(entityStore) {}
    ~TavrinPaintGeneralInfo();
    TavrinPaintGeneralInfo(const TavrinPaintGeneralInfo&) = delete;
    TavrinPaintGeneralInfo& operator=(const TavrinPaintGeneralInfo&) = delete;

    uint64_t reserved0 = 0;
    TavrinEntityStore* store;
    OXLD_CrossMem block{};
    std::unique_ptr<OXLD_CrossMemHandler> handler;  ///< heap-only, made on demand
    uint64_t reserved1 = 0;
    int32_t reserved2 = 0;
};
struct TavrinFramePaintGeneralInfo : TavrinPaintGeneralInfo {
    using TavrinPaintGeneralInfo::TavrinPaintGeneralInfo;
};
struct TavrinFillPaintGeneralInfo : TavrinPaintGeneralInfo {
    using TavrinPaintGeneralInfo::TavrinPaintGeneralInfo;
};

/// The captured source image of the fast preview; owns its host world.
struct TavrinPreviewBuffer {
    explicit TavrinPreviewBuffer(SPBasicSuite* basic) : basicSuite(basic) {}
    ~TavrinPreviewBuffer();
    TavrinPreviewBuffer(const TavrinPreviewBuffer&) = delete;
    TavrinPreviewBuffer& operator=(const TavrinPreviewBuffer&) = delete;
    /// Disposes the world (AEGP World Suite 3) when one is held.
    void Release();

    SPBasicSuite* basicSuite;
    PF_LayerDef view{};
    AEGP_WorldH world = nullptr;
    int32_t depthCode = 0;
    float captureSeconds = 0;
    PF_State paramState{};
};

/// The captured fill-source images: filled by the smart render, read by the brush engine.
struct TavrinFillSource {
    TavrinFillSource() = default;
    ~TavrinFillSource();
    TavrinFillSource(const TavrinFillSource&) = delete;
    TavrinFillSource& operator=(const TavrinFillSource&) = delete;
    /// State 0, both buffers destroyed.
    void Release();

    std::mutex mutex;
    int32_t state = 0;
    A_Time armedTime{0, 1};
    A_Time slotTime[2]{{0, 1}, {0, 1}};
    std::unique_ptr<OX_HostImageBuffer> slotBuffer[2];
    uint64_t reserved = 0;
    uint64_t slotUID[2]{};
    int32_t requestCount = 0;      ///< re-renders asked for the armed time
    uint8_t cacheInvalidated = 0;  ///< the host's cached frames were dropped for this request
    int32_t chosenSlot = -1;       ///< the slot of the last look-up, -1 none
};

/// What the brush element must do after one request step of the fill source.
struct FillSourceRequest {
    bool forceRender = false;      ///< ask the host for a render of the current frame
    bool invalidateCache = false;  ///< drop the host's cached frames first (once per time)
};

/// The slot holding the layer's image of `time` for a fill of `kind` (1: the layer's image wanted), or -1;
/// the look-up is kept as the chosen slot. Call with the mutex held.
int32_t FindFillSourceSlot(TavrinFillSource& fill, int32_t kind, const A_Time& time);
/// The slot of FindFillSourceSlot when its image was filled by a render (its identifier is not 0), or -1.
int32_t UsableFillSourceSlot(TavrinFillSource& fill, int32_t kind, const A_Time& time);

/// One idle step of the fill tool's request for the layer's image of `time`: a render is asked for on each
/// of the first three steps for a time, the third one also dropping the host's cached frames; after that
/// nothing until the time changes or an image arrives. `fillTool` false resets the request. Takes the mutex.
FillSourceRequest StepFillSourceRequest(TavrinFillSource& fill, bool fillTool, int32_t kind,
                                        const A_Time& time);

/// Two stroke buffers of the brush engine: the first block goes with the render data, the second is
/// freed by the brush engine's stroke disposal.
struct TavrinStrokeMemory {
    uint64_t firstSize = 0;
    OXLD_CrossMem first{};
    uint64_t secondSize = 0;
    OXLD_CrossMem second{};
};

/// The grid geometry a stroke keeps while it lasts.
struct TavrinSavedStrokeGrid {
    int32_t width = 0, height = 0, xOffset = 0, yOffset = 0, scanXStep = 0, scanYStep = 0;
    int32_t reserved0 = 0, reserved1 = 0, basePlace = 0, endPlace = 0;
};

/// The geometry of the last output the smart render made.
struct TavrinOutputGeometry {
    uint32_t pixelFormat = 0;
    int32_t width = 0, height = 0, originX = 0, originY = 0;
};

class TavrinRenderData {
  public:
    /// Init: builds every owned object (the repository with 800,000-byte magazines, an empty lookup and
    /// supermesh, a change counter of 0, the general info bound to the two stores, an empty preview
    /// buffer). Throws OX_EXCEPTION 1 or std::bad_alloc when memory runs out.
    TavrinRenderData(TavrinFrameStore* frameStore, TavrinFillStore* fillStore, SPBasicSuite* basicSuite);
    ~TavrinRenderData();
    TavrinRenderData(const TavrinRenderData&) = delete;
    TavrinRenderData& operator=(const TavrinRenderData&) = delete;

    /// Stores the suites, clears the identifiers, makes every owned object anew (as the constructor
    /// describes; the onion cache comes with the onion skin) and sets the fields to their initial values.
    /// Not while a render or a stroke uses the record.
    void Init(TavrinFrameStore* frameStore, TavrinFillStore* fillStore, SPBasicSuite* basicSuite);

    /// The change counter's value; ReplaceChangeCounter puts a new counter holding `value` in its place.
    int32_t ChangeCount() const { return changeCounter->load(); }
    void ReplaceChangeCounter(int32_t value);

    /// Takes the glimmet structures built aside for `glimmetPaintUID`, under the state mutex held
    /// exclusively; the old structures are destroyed after the lock is released (meshes and lookup
    /// before their repository). The caller must not hold the state mutex. Returns false, discarding
    /// `fresh`, when another thread swapped in the same glimmet paint first.
    bool SwapGlimmetData(uint64_t glimmetPaintUID, TavrinGlimmetData&& fresh);

    /// Whether a render of the instance runs now (the render-busy flags).
    bool RenderBusy() const { return rendersInProgress.load() > 0; }
    /// Whether the calling thread holds the state mutex through a ScopedStateRead: a render of this very
    /// thread is in progress. Never touches the mutex (trying to lock one that this thread holds is
    /// undefined).
    bool StateLockedByThisThread();

    SPBasicSuite* basicSuite;                                       // 1
    uint16_t grabRequest = 0;                                       // 2
    std::atomic<uint64_t> stateUID{0};                              // 3
    std::atomic<uint64_t> glimmetPaintUID{0};                       // 4  (written under the state mutex)
    std::unique_ptr<TavrinSampleArrayRepository> sampleRepository;  // 5  (state mutex)
    std::unique_ptr<TavrinSuperLUT> superLUT;                       // 6  (state mutex)
    std::unique_ptr<TavrinSupermesh> supermesh;                     // 7  (state mutex)
    std::shared_mutex stateMutex;                                   // 8
    /// The threads holding the state mutex through a ScopedStateRead, one entry per hold.
    std::mutex stateHoldersMutex;
    std::vector<std::thread::id> stateHolders;
    std::unique_ptr<std::atomic<int32_t>> changeCounter;          // 10
    std::unique_ptr<TavrinFramePaintGeneralInfo> framePaintInfo;  // 11
    std::unique_ptr<TavrinFillPaintGeneralInfo> fillInfo;         // 12
    std::unique_ptr<TavrinPreviewBuffer> previewBuffer;           // 13
    TavrinStrokeMemory strokeMemory[2];                           // 14
    void** previewGrid = nullptr;                                 // 15
    TavrinFillSource fillSource;                                  // 16
    int32_t pendingStrokeSteps = 0;                               // 17 (step mutex)
    uint8_t renderedWhilePending = 0;                             // 18 (step mutex)
    int32_t rasterStepCounter = 0;                                // 19 (step mutex)
    int32_t previewedStep = 0;                                    // 20 (step mutex)
    std::mutex stepMutex;                                         // 21
    std::shared_mutex renderMutex;                                // 22
    std::atomic<std::thread::id> glimmetRenderThread{};           // 23
    std::vector<uint8_t> strokeBuffers[2];                        // 24
    uint8_t strokeGridSaved = 0;                                  // 25
    TavrinSavedStrokeGrid savedStrokeGrid;                        // 26
    int32_t brushEngineValue27 = 0;                               // 27
    int32_t brushKind = 1;                                        // 28
    /// The picked clone source (none until a clone grab was served), with the next clone stroke's offset.
    std::unique_ptr<CloneSourceInfo> cloneSource;
    std::unique_ptr<TextureInfo> brushTexture;                      // 29
    std::shared_ptr<OnionCacheState> onionCache;                    // 30
    TavrinOutputGeometry lastOutput;                                // 31
    PF_State currentParamState{};                                   // 32
    PF_State renderedParamState{};                                  // 33
    uint8_t previewSaved = 0;                                       // 34
    uint8_t previewBufferStale = 1;                                 // 35
    int64_t brushEngineValue36 = 0;                                 // 36
    int32_t strokeBounds[4]{1000000, 1000000, -1000000, -1000000};  // 37
    uint8_t brushEngineByte38 = 0;                                  // 38
    int32_t brushEngineValue39 = -1;                                // 39
    int32_t drawOperation = 0;                                      // 40
    int32_t drawMode = 0;                                           // 41
    int32_t brushBlockIndex = 0;                                    // 42
    uint8_t brushChanged = 0;                                       // 43
    uint64_t activeBrushUID = 0;                                    // 44
    uint64_t galleryBrushUID = 0;
    /// A brush the panel or a new texture brush chose, for the toolbox or the gallery to make active.
    uint8_t pendingBrushSelection = 0;
    uint64_t pendingBrushUID = 0;
    uint64_t brushEngineValue44c = 0;
    uint64_t brushEngineValue44d = 0;
    /// "Opacity" / 100 of the stroke last opened, which the render's preview pass applies; written on the UI
    /// thread while render threads read it.
    std::atomic<float> previewOpacity{1.0F};  // 45
    bool hasSource = true;                    // 46 cleared on layers without a source
    int32_t brushEngineValues47[2]{};         // 47
    char cachePath[kCachePathSize]{};         // 48
    /// The glimmet mesh's generation (the glimmet grab advances it when it rebuilds the mesh), the one
    /// seen at the previous stroke conversion (-1: none yet) and the host's downsample factors recorded then.
    std::atomic<int32_t> meshGeneration{0};
    int32_t meshGenerationSeen = -1;
    float downsampleFactorX = 1.0f;
    float downsampleFactorY = 1.0f;
    /// The stroke grids and painted area of the brush engine, guarded by the render mutex.
    tavrin::StrokeConversionDataPtr strokeConversion = tavrin::MakeStrokeConversionData(renderMutex);
    /// The render-busy flags as one count: each smart render of the instance raises it while it runs
    /// (several run at once on the host's render threads).
    std::atomic<int32_t> rendersInProgress{0};
    /// The fill grid's block, kept between renders (each render of a 4K frame would map 66 MB afresh).
    tavrin::FillGridCache fillGridCache{basicSuite};
    /// The glimmet render's records and stage image, kept between renders (99 MB for a 1080p frame).
    GlimmetScratchCache glimmetScratch;

  private:
    void SetInitialValues();
};

/// The state mutex held shared for the holder's lifetime, and the calling thread known as its holder
/// (StateLockedByThisThread).
class ScopedStateRead {
  public:
    explicit ScopedStateRead(TavrinRenderData& renderData);
    ~ScopedStateRead();
    ScopedStateRead(const ScopedStateRead&) = delete;
    ScopedStateRead& operator=(const ScopedStateRead&) = delete;

  private:
    TavrinRenderData& m_renderData;
    std::shared_lock<std::shared_mutex> m_lock;
};

/// Marks a render of the instance as running for the holder's lifetime.
class ScopedRenderBusy {
  public:
    explicit ScopedRenderBusy(TavrinRenderData& renderData) : m_renderData(renderData) {
        ++m_renderData.rendersInProgress;
    }
    ~ScopedRenderBusy() { --m_renderData.rendersInProgress; }
    ScopedRenderBusy(const ScopedRenderBusy&) = delete;
    ScopedRenderBusy& operator=(const ScopedRenderBusy&) = delete;

  private:
    TavrinRenderData& m_renderData;
};

/// The render data's own name before it grew; kept for the session code.
using SessionRenderData = TavrinRenderData;
