// The stroke rasterization handler: takes timed pointer samples in on its own thread, smooths them along
// cubic curves and stamps the brush with its dynamics into the stroke's float raster. Host-free: the view
// mapping, the clock and the host wake-up are seams set by the brush element.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "brush/BrushDynamics.h"
#include "brush/BrushTexture.h"
#include "brush/OX_PointerSampleData.h"
#include "brush/PenRest.h"
#include "brush/StrokeRasterizeBrushParams.h"
#include "brush/StrokeStoring.h"
#include "foundation/OX_Mipmap.h"
#include "foundation/OX_Multithread.h"
#include "foundation/OX_Thread.h"
#include "foundation/Spline2D.h"

/// Integer rectangle held as minimum y, minimum x, maximum y, maximum x.
struct StrokeBounds {
    static constexpr std::int32_t kFar = 10000000;
    std::int32_t minY = kFar, minX = kFar, maxY = -kFar, maxX = -kFar;
    void Reset() { *this = StrokeBounds{}; }
    void Grow(const StrokeBounds& r);
    bool Empty() const { return minX > maxX || minY > maxY; }
};

/// Where the rasterization thread takes its samples from: a bounded buffer whose first GetSampleCount()
/// records belong to the one consumer, which reads and rewrites them in place before it removes them
/// with ResumeGrab. The pointer sampler of the composition window is one; the handler's own buffer,
/// filled by hand, is the other.
class PointerSampleSource {
  public:
    virtual int GetSampleCount() = 0;
    /// Sample j of the first GetSampleCount().
    virtual OX_PointerSampleData& Sample(int j) = 0;
    /// Removes the first n samples, keeping the rest in order.
    virtual void ResumeGrab(int n) = 0;

  protected:
    ~PointerSampleSource() = default;
};

/// The handler's own sample buffer, filled by Append (replays and tests).
class PointerSampleBuffer final : public PointerSampleSource {
  public:
    static constexpr int kCapacity = 5000;
    PointerSampleBuffer() : m_samples(kCapacity) {}
    /// Appends a sample; false when the buffer is full (the sampler waits for the consumer).
    bool Append(const OX_PointerSampleData& sample);
    int GetSampleCount() override;
    OX_PointerSampleData& Sample(int j) override { return m_samples[j]; }
    void ResumeGrab(int n) override;

  private:
    mutable std::mutex m_mutex;
    std::vector<OX_PointerSampleData> m_samples;
    int m_count = 0;
};

/// The accepted samples of the current stroke in layer coordinates, smoothed, and their positions as
/// they came in.
struct UIStrokeData {
    std::vector<OX_PointerSampleData> samples;
    std::vector<OX_PointF> incoming;
    int pointCount = 0;
    /// Appends the sample (its position smoothed in place when smooth is set); drops an exact repeat.
    void AddPoint(OX_PointerSampleData& sample, const StrokeRasterizeBrushParams& params, bool smooth);
    void Clear();
};

/// The open stroke as the stamping sees it: the samples handed over and the painted bounds.
struct TavrinStrokeRenderData {
    /// Written only by the handler under its mutex (BeginStroke, CloseStroke, EndStroke): the UI thread
    /// and the rasterization thread both look at it.
    bool open = false;
    bool stampingStarted = false;
    /// Index of the first sample not yet stamped.
    std::int32_t processed = 0;
    float size = 0;                 ///< brush diameter
    float hardness = 0;             ///< percent
    float color[4] = {0, 0, 0, 1};  ///< red, green, blue, alpha of the brush colour at the start
    std::vector<OX_PointerSampleData> samples;
    /// Smallest y, x and largest y, x painted.
    std::int32_t boundsMin[2] = {StrokeBounds::kFar, StrokeBounds::kFar};
    std::int32_t boundsMax[2] = {-StrokeBounds::kFar, -StrokeBounds::kFar};
    StrokeBounds Bounds() const { return {boundsMin[0], boundsMin[1], boundsMax[0], boundsMax[1]}; }
    void GrowBounds(const StrokeBounds& r);
    /// The host time when the stroke opened: the frame it lands on.
    std::int32_t startTimeValue = 0;
    std::uint32_t startTimeScale = 1;
    /// How the closed stroke is stored (the UI thread alone reads and writes it).
    StrokeStoring storing;
};

/// Where and how one stamp was placed (for observers: tests and tools).
struct StampPlacement {
    float x = 0, y = 0, radius = 0, angle = 0, opacity = 0, scaleX = 0, scaleY = 0;
};

class StrokeRasterizationHandler;
namespace tavrin {
class StrokeHandlerConversionSource;
}

/// The rasterization thread: one intake and stamping cycle every millisecond.
class StrokeRasterizationThread : public OX_Thread {
  public:
    explicit StrokeRasterizationThread(StrokeRasterizationHandler& handler) : m_handler(handler) {}
    ~StrokeRasterizationThread() override { Kill(); }

  protected:
    void Bind() override;

  private:
    StrokeRasterizationHandler& m_handler;
};

/// Why the intake of the open stroke stopped before its end (the brush element ends the stroke).
enum class StrokeIntakeFailure { kNone, kOutOfMemory, kError };

class StrokeRasterizationHandler {
  public:
    using Clock = std::function<double()>;
    using ViewToLayer = std::function<OX_PointF(OX_PointF)>;

    /// workerCount: threads of the stamping pool (0: one per hardware thread).
    /// The stamp and the clone buffer are made in `textureMemory` (the host's worlds in the effect).
    explicit StrokeRasterizationHandler(int workerCount = 0, TextureMemory textureMemory = {});
    ~StrokeRasterizationHandler();
    StrokeRasterizationHandler(const StrokeRasterizationHandler&) = delete;
    StrokeRasterizationHandler& operator=(const StrokeRasterizationHandler&) = delete;

    // Set-up by the brush element (each takes the handler mutex).
    /// Copies the brush values and remakes the stamp (texture: a texture brush's tip, else parametric).
    void SetBrushParameters(const StrokeRasterizeBrushParams& params,
                            const TextureInfo* textureBrush = nullptr);
    /// The stroke raster (not owned); resets the conversion and merge bounds and the dirty flags.
    void SetBuffers(TextureInfo* raster);
    /// Makes the clone buffer (a clear second raster of the raster's size) for the clone brush kind and drops
    /// it for the others; stamps then also mark the merge bounds and the clone buffer dirty.
    void SetBrushKind(std::int32_t kind);
    /// Opens a stroke into renderData (not owned) and starts taking samples; a new stroke starts on a clear
    /// clone buffer.
    void BeginStroke(TavrinStrokeRenderData* renderData);
    /// After a stroke's final conversion: when stamps were made that no conversion cleaned up (a clone
    /// stroke's conversions leave its raster and clone buffer whole), both are cleared, so that the next
    /// stroke starts on clear buffers; the conversion and merge bounds are reset.
    void ClearAfterStroke();
    /// Takes the samples still waiting, stamps every held-back sample and stops the intake.
    void EndStroke();
    /// Clears the open stroke's `open` under the mutex, just before its final conversion; the
    /// rasterization thread never opens it again.
    void CloseStroke();
    /// The open stroke's `open` read under the mutex; false without a stroke.
    bool StrokeOpen();
    /// Stops the rasterization thread and waits for it (LaunchThread starts it again).
    void StopThread();
    void SetRandomSeed(std::uint32_t seed);
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    void SetViewToLayer(ViewToLayer mapping, OX_PointF viewOffset = {});
    void SetHostWakeUp(std::function<void()> wakeUp) { m_hostWakeUp = std::move(wakeUp); }
    void SetStampObserver(std::function<void(const StampPlacement&)> observer) {
        m_observer = std::move(observer);
    }
    /// Starts the rasterization thread (once; it runs for the life of the handler).
    void LaunchThread();

    PointerSampleBuffer& Grabber() { return m_grabber; }
    /// Takes samples from `source` instead of the handler's own buffer (null: the own buffer again). The
    /// source must outlive the rasterization thread or be replaced while it is stopped.
    void SetSampleSource(PointerSampleSource* source);
    /// One intake and stamping cycle. A failure (memory that cannot be had) stops the intake of the open
    /// stroke: what was stamped stays, no sample is taken any more, and IntakeFailure() says why.
    void Rasterize();
    /// Waits (busily, bounded) for a first sample, then runs one cycle on the calling thread.
    void RasterizeNow();

    // Stamping (called with the mutex held).
    void RasterizeRaw();
    std::int32_t FilterSampleStreak(std::int32_t first);
    bool FilterSamplePoints();
    void SetupNewStreakVars();

    /// The conversion reaches the raster side through this adapter (StrokeHandlerConversionSource).
    friend class tavrin::StrokeHandlerConversionSource;

    // State the brush element and the tests read.
    std::mutex& Mutex() { return m_mutex; }
    const StrokeRasterizeBrushParams& Params() const { return m_params; }
    const TextureInfo& BrushStamp() const { return m_brushInfo.Stamp(); }
    const StrokeBounds& ConversionBounds() const { return m_conversionBounds; }
    const StrokeBounds& MergeBounds() const { return m_mergeBounds; }
    /// The clone buffer of the clone brush kind, else none.
    TextureInfo* CloneBuffer() { return m_cloneBuffer.get(); }
    bool CloneDirty() const { return m_cloneDirty; }
    const UIStrokeData& Stroke() const { return m_uiStroke; }
    bool RasterDirty() const { return m_rasterDirty; }
    /// The second "raster changed" flag: stamps were made that the final conversion has not taken yet.
    bool RasterChangedSinceFinal() const { return m_rasterChanged[1]; }
    /// Whether the rasterization thread woke the host for this stroke; clears the mark. Takes the mutex.
    bool TakeWakeSent();
    bool EraserChanged() const { return m_eraserChanged; }
    /// Why the intake of the open stroke stopped; kNone while it goes on. Cleared when a stroke opens.
    StrokeIntakeFailure IntakeFailure() const { return m_intakeFailure; }
    bool IntakeFailed() const { return m_intakeFailure != StrokeIntakeFailure::kNone; }
    /// The stroke un-paints (the eraser end of the pen).
    bool StreakEraser() const { return m_streakEraser; }
    bool PenIdle() const { return m_penIdle; }
    bool WaitingForPenData() const { return m_waitingForPenData; }
    std::int32_t StampCount() const { return m_stampCount; }
    float CarryDistance() const { return m_carryDistance; }

  private:
    struct Segment;
    void TakeSamples();
    void HandOver(bool drain);
    void SetTangents(int from, int last);
    bool MustWaitForSuccessor(std::int32_t start, std::int32_t last, std::int32_t n) const;
    bool FilterFrom(std::int32_t start, std::int32_t n);
    void StampSegment(std::int32_t i, std::int32_t n, bool lookAhead, DynamicsFactors& f);
    bool SegmentRect(const Segment& seg, StrokeBounds& rect) const;
    void WalkSegment(Segment& seg, const StampDynamics& da, const StampDynamics& db,
                     const DynamicsFactors& f);
    void DrawStamp(OX_PointF p, const StampDynamics& v, const Segment& seg, const DynamicsFactors& f);
    OX_PointF Scatter(OX_PointF p, OX_PointF a, float q);
    void GrowBounds(const StrokeBounds& r);
    double Now() const { return m_clock(); }

    std::mutex m_mutex;
    PointerSampleBuffer m_grabber;
    PointerSampleSource* m_source = &m_grabber;  // m_mutex
    StrokeRasterizeBrushParams m_params;
    UIStrokeData m_uiStroke;
    TavrinStrokeRenderData* m_renderData = nullptr;
    bool m_active = false;
    bool m_streakEraser = false;
    bool m_eraserChanged = false;
    StrokeIntakeFailure m_intakeFailure = StrokeIntakeFailure::kNone;
    bool m_penIdle = false;
    bool m_forceIdle = false;
    bool m_waitingForPenData = false;
    bool m_rasterChanged[2] = {false, false};
    bool m_wakeSent = false;
    OX_PointF m_viewOffset{};
    ViewToLayer m_viewToLayer;
    Clock m_clock;
    std::function<void()> m_hostWakeUp;
    std::function<void(const StampPlacement&)> m_observer;

    TextureMemory m_textureMemory;
    TavrinRenderBrushInfo m_brushInfo;
    std::optional<RoundTip> m_roundTip;
    std::unique_ptr<OX_Mipmap> m_stampMipmap;
    TextureInfo* m_rasterBuffer = nullptr;
    StrokeBounds m_rasterBounds{0, 0, 0, 0};
    StrokeBounds m_conversionBounds;
    std::unique_ptr<TextureInfo> m_cloneBuffer;
    StrokeBounds m_mergeBounds;
    bool m_rasterDirty = false;
    bool m_rasterDirtyAlso = false;
    bool m_cloneDirty = false;
    OX_PointF m_lastStampPosition{-1000000.0f, -1000000.0f};
    float m_carryDistance = 0;
    std::int32_t m_stampCount = 0;
    StampDynamics m_lastStampValues;
    BrushRandom m_random;
    /// Kept for the life of the handler: a stamping cycle runs every millisecond.
    OX_Multithread m_pool;
    RowDriver m_poolRows;
    StrokeRasterizationThread m_thread;
};

/// A row driver on a kept pool: one task per row.
RowDriver PoolRowDriver(OX_Multithread& pool);

/// One stamp composited "over" into a raster: the stamp's centre lands at (x, y), scaled by (scaleX, scaleY)
/// (negative flips) and turned by angle degrees.
struct StampRender {
    const TextureInfo* stamp = nullptr;
    const OX_Mipmap* mipmap = nullptr;
    TextureInfo* raster = nullptr;
    float x = 0, y = 0;
    float radius = 0;  ///< drives the supersampling and the mipmap choice
    float angle = 0;
    float scaleX = 0, scaleY = 0;
    float opacity = 1;
    /// The stamp as a plain round tip: drawn by the fast lane from a radius of kRoundTipMinRadius on.
    const RoundTip* roundTip = nullptr;
};

/// Below this radius a stamp covers few pixels and is supersampled or minified through the mipmap: the
/// generic renderer draws it even when it is a plain round tip.
inline constexpr float kRoundTipMinRadius = 4.0f;
/// Whether a stamp of this radius goes through the round-tip lane.
inline bool UsesRoundTipLane(const RoundTip* tip, float radius) {
    return tip != nullptr && radius >= kRoundTipMinRadius;
}

/// Renders the stamp on rows (the calling thread when none); false when nothing was drawn (off the
/// raster, or flattened to nothing).
bool RenderStamp(const StampRender& stamp, const RowDriver* rows);
