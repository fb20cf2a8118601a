#pragma once
// The pointer sampler of a brush stroke: a thread of its own polls the pointer every millisecond into a
// bounded buffer of time-stamped samples, which the stroke rasterization thread drains.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ElementTreeClickCheck.h"
#include "brush/OX_PointerSampleData.h"
#include "foundation/OXLD_Utilities.h"
#include "foundation/OX_Point.h"

#ifdef _WIN32
#include "platform/WinCursor.h"
#include "platform/WintabClient.h"

/// The cursor position and the effect's button; the pen comes from WinTab.
using SamplerPointerSource = WinCursorSource;
inline const SamplerPointerSource& SystemSamplerPointer() {
    return SystemCursor();
}
#else
#include "TabletClient.h"
#include "macos/Pointer.h"

/// A fresh event's location and the pressed-button mask; the pen comes from the tablet server.
using SamplerPointerSource = macos::PointerSource;
inline const SamplerPointerSource& SystemSamplerPointer() {
    return macos::SystemPointer();
}
#endif

inline constexpr int kPointerSampleCapacity = 5000;
inline constexpr int kPointerSampleIntervalMs = 1;

/// The wall clock of samples and button times (OX_GetSystemTimeAsSecondsWithMiliseconds unless a test
/// injects its own).
using SamplerClock = std::function<OX_ClockSeconds()>;

/// What the sampling loop reads of the pen. The default reads the sampler's `penApi` (the tablet server
/// on macOS, WinTab on Windows); tests inject their own. Called from the sampling thread only.
class PointerPenSource {
  public:
    virtual ~PointerPenSource() = default;
    virtual bool Connected() = 0;
    /// Copies the pen state; returns its `inUse`.
    virtual bool CurrentState(GraphicPenStateData& state) = 0;
    /// The server's last press and release times; 0 when they cannot be read (always on Windows, which
    /// has no server).
    virtual OX_ClockSeconds LastDownTime() = 0;
    virtual OX_ClockSeconds LastUpTime() = 0;
};

/// The effect's pen, read through a copy of its pen connection.
class TabletPenSource : public PointerPenSource {
  public:
    explicit TabletPenSource(GraphicPenApiData& api) : m_api(api) {}
    bool Connected() override { return m_api.connected; }
    bool CurrentState(GraphicPenStateData& state) override { return GetCurrentTabletState(m_api, state); }
    OX_ClockSeconds LastDownTime() override;
    OX_ClockSeconds LastUpTime() override;

  private:
    GraphicPenApiData& m_api;
};

/// The sampler. The owner sets `penApi` (a copy of the effect's pen connection) and, for tests, the
/// sources, then launches the thread. LaunchGrabThread, KillGrabThread and SetSources belong to the owner
/// thread; the reads and ResumeGrab are safe from any thread.
///
/// The destructor is not virtual: delete a sampler through the type it was made as. A subclass whose
/// CheckClickLegitimacy uses its own members must call KillGrabThread in its own destructor, since the
/// thread may ask the judge until it is joined.
class OX_PointerSampleInfo {
  public:
    OX_PointerSampleInfo();
    ~OX_PointerSampleInfo();
    OX_PointerSampleInfo(const OX_PointerSampleInfo&) = delete;
    OX_PointerSampleInfo& operator=(const OX_PointerSampleInfo&) = delete;

    /// Whether a press at `point` (global screen position) starts a stroke: kClickLegitimate,
    /// kClickUndecided (ask again on the next poll, for at most half a second) or kClickRefused. Called on
    /// the sampling thread. The base takes every press.
    virtual int CheckClickLegitimacy(OX_PointTemplate<float> point);
    /// Whether the owner has taken the current press as a stroke's. A press the judge refused is recorded
    /// from the poll that sees this on: the judge may have read the modifier keys of an earlier event. Called
    /// on the sampling thread. The base takes none.
    virtual bool PressTakenAsStroke() { return false; }
    /// The sampler saw the button go up: a press the owner took is over, also when the owner never hears
    /// of its release (a lost event). Called on the sampling thread. The base keeps nothing to forget.
    virtual void PressReleased() {}

    /// Stops a running thread, empties the buffer, clears a reported error and starts a fresh thread.
    /// Returns false, with the reason in GrabError(), when no thread can be started.
    bool LaunchGrabThread();
    /// Stops and joins the thread when there is one. Never throws.
    void KillGrabThread() noexcept;

    /// Samples in the buffer. The slots below it belong to the consumer until it calls ResumeGrab.
    int GetSampleCount();
    /// Removes the first `n` samples (clamped to 0..count); the rest move to the front in order.
    void ResumeGrab(int n);
    /// The buffer of kPointerSampleCapacity samples; it never moves.
    OX_PointerSampleData* Samples() { return m_samples.get(); }

    /// Button state at the last poll and the times the sampler last saw it change (0 for none).
    bool ButtonDown();
    OX_ClockSeconds LastButtonDownTime();
    OX_ClockSeconds LastButtonUpTime();

    /// Why the last thread ended on its own (a pen or pointer read that failed); empty when it did not.
    /// Samples taken before the failure stay in the buffer.
    std::string GrabError();
    bool GrabFailed() const { return m_grabFailed.load(); }

    /// Replaces what the thread reads; `pen` null means the tablet server through `penApi`. Only while
    /// no thread runs. The pointer and the pen source must outlive the thread.
    void SetSources(const SamplerPointerSource& pointer, SamplerClock clock, PointerPenSource* pen);

    /// Hands the sampling thread a copy of the pen connection, which it takes at its next pass: a tablet
    /// server that was launched again publishes a new record, and the old copy would read the dead one's
    /// last state for ever. A copy of the same connection changes nothing. Any thread.
    void RenewPenApi(const GraphicPenApiData& api);

    /// The press the owner is handling is not a stroke's (a pick, a grab, a resize, a fill), and any open
    /// stroke was ended first: what the buffer holds is dropped and the rest of a press still down is not
    /// sampled, so that the next stroke never begins with this press and its release. Any thread; the
    /// sampling thread takes it at its next pass.
    void RefuseCurrentPress() { m_refusePress.store(true); }

    GraphicPenApiData penApi;                   // set by the owner before launching; the thread only reads it
    std::atomic<bool> stop{false};              // asks the thread to end
    std::atomic<bool> pause{false};             // ends a press with a release sample, then samples nothing
    int intervalMs = kPointerSampleIntervalMs;  // set before launching

  private:
    friend class PointerGrabLoop;
    friend void OX_PointerGrabFunction(OX_PointerSampleInfo* sampler);

    void ReportGrabError(std::string text);
    /// The sampling thread takes a renewed pen connection into `penApi`.
    void TakeRenewedPen();

    std::atomic<bool> m_refusePress{false};
    std::unique_ptr<std::thread> m_thread;
    std::mutex m_mutex;  // guards the buffer's count and slots from count on, the button state and the error
    std::unique_ptr<OX_PointerSampleData[]> m_samples;
    int m_count = 0;
    bool m_buttonDown = false;
    OX_ClockSeconds m_lastButtonDownTime = 0;
    OX_ClockSeconds m_lastButtonUpTime = 0;
    std::string m_grabError;
    std::atomic<bool> m_grabFailed{false};

    std::mutex m_penMutex;  // guards the renewed connection
    GraphicPenApiData m_renewedPen;
    bool m_penRenewed = false;
    std::atomic<bool> m_penRenewPending{false};

    const SamplerPointerSource* m_pointer;
    SamplerClock m_clock;
    TabletPenSource m_tabletPen{penApi};
    PointerPenSource* m_pen = &m_tabletPen;
};

/// The sampling thread's body: passes of PointerGrabLoop, one every `intervalMs`, until `stop`. An
/// exception from a read ends the thread and is reported through GrabError.
void OX_PointerGrabFunction(OX_PointerSampleInfo* sampler);
