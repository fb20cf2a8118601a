// The life of a stroke in the composition window: opened on the first stroke press as one host undo
// step, kept open across further presses while the merge window allows, and closed (final conversion)
// when a rule says so. Host-free: what it needs of the host comes through StrokeLifecycleHost.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "brush/StrokeRasterizationHandler.h"

namespace tavrin {

/// Name of the host undo step a stroke makes.
inline constexpr const char* kStrokeUndoName = "Daubrix Stroke";

/// A host time: value in units of 1 / scale seconds.
struct StrokeTime {
    std::int32_t value = 0;
    std::uint32_t scale = 1;
    bool operator==(const StrokeTime&) const = default;
};

/// The brush values a stroke takes at its start.
struct StrokeSnapshot {
    float size = 0;      ///< diameter in layer pixels
    float hardness = 0;  ///< percent
    float color[4] = {0, 0, 0, 1};
    float opacity = 1;  ///< 0..1
    float alpha = 1;    ///< 0..1
};

/// The host side of a stroke's life.
class StrokeLifecycleHost {
  public:
    virtual ~StrokeLifecycleHost() = default;
    virtual StrokeTime CurrentTime() = 0;
    /// Wall clock seconds (the clock of the pointer sampler's release times).
    virtual double Now() = 0;
    /// "Stroke Merge Time" in seconds; 0 in "Full Render".
    virtual double MergeTimeSeconds() = 0;
    virtual bool PointerInsideWindow() = 0;
    /// When the pointer sampler last saw the button go up.
    virtual double LastButtonUpTime() = 0;
    /// The brush values as they stand now.
    virtual StrokeRasterizeBrushParams ReadBrushParams() = 0;
    /// Opens and closes the undo group kStrokeUndoName around a new stroke identity written to the
    /// effect; returns the identity.
    virtual std::uint64_t MarkStrokeUndoStep() = 0;
    /// The stroke identity the effect holds now (a host undo brings back an older one).
    virtual std::uint64_t CurrentStrokeIdentity() = 0;
    /// Tells the monitor whether a stroke is in progress.
    virtual void StrokeInProgress(bool inProgress) = 0;
    /// Tells the monitor to watch for a host undo from now on (true when a stroke opens, false when it ends).
    virtual void UndoDetection(bool track) = 0;
    /// Keeps "Draw Mode", "Draw Operation" and "Opacity" of the opening stroke for the renders that
    /// preview it.
    virtual void StoreStrokeValues() = 0;
    /// True when the calling thread is inside a render that holds the render data: a stroke cannot end now.
    virtual bool InsideRender() = 0;
    /// The stroke just ended early because its intake stopped (why: `failure`): the user is told, and the
    /// rest of the press is not sampled.
    virtual void StrokeCutShort(StrokeIntakeFailure failure) = 0;
    /// Converts what the handler stamped into paint; final when the record is no longer open. Returns 0,
    /// or the host's error when a final conversion could not store the stroke: the record's `storing` is
    /// then kept with why, the stroke memory and the raster still hold the stroke, and the user has been
    /// told.
    virtual int ConvertStroke(StrokeRasterizationHandler& handler, TavrinStrokeRenderData& record,
                              bool final) = 0;
};

class Tavrin_UIStrokeData {
  public:
    Tavrin_UIStrokeData(StrokeLifecycleHost& host, StrokeRasterizationHandler& handler)
        : m_host(host), m_handler(handler) {}

    /// A stroke press: opens a stroke unless one is open (then the press continues it). A brush whose
    /// alpha or opacity is 0 paints nothing.
    void MouseDown(const StrokeSnapshot& snapshot);
    /// The release: converts what is left and ends the stroke unless the merge window keeps it open.
    void MouseUp();
    /// Converts what the handler stamped since the last final conversion (nothing without an open
    /// stroke, inside a render on this thread, or when nothing new was stamped).
    void Convert();
    /// True (and the open stroke dropped unconverted) when a host undo took the open stroke's step away.
    /// A stroke without an identity (the host refused to write it) is never dropped.
    bool DropIfUndone();
    /// Whether the open stroke must be closed now.
    bool EndLogic();
    /// Closes the open stroke with its final conversion; nothing inside a render on this thread. A final
    /// conversion that cannot store the stroke keeps it (Unstored): no rule closes it again until the next
    /// press or call of End tries again.
    void End();
    /// True while a closed stroke waits to be stored again.
    bool Unstored() const { return m_record != nullptr && m_record->storing.Kept(); }
    /// The kept stroke's cause and error; null while no stroke waits to be stored again.
    const StrokeStoring* KeptStroke() const { return Unstored() ? &m_record->storing : nullptr; }
    /// The host's error of the last final conversion that could not store the stroke, once; 0 when none
    /// is left to report.
    int TakeStoreError();
    /// Idle: ends a stroke whose merge window ran out; returns true when a host undo took the open
    /// stroke away (it is dropped unconverted and the caller makes a fresh handler).
    bool Idle();

    bool Open() const { return m_record != nullptr; }
    std::uint64_t StrokeIdentity() const { return m_strokeIdentity; }
    /// Guards the pointer state that the sampler's click judgement reads.
    std::mutex& Mutex() { return m_mutex; }
    bool PointerDown();
    double LastReleaseTime();

  private:
    void BrushStrokeStart();
    void Drop();
    bool HandlerFlag(bool (StrokeRasterizationHandler::*flag)() const);

    StrokeLifecycleHost& m_host;
    StrokeRasterizationHandler& m_handler;
    std::unique_ptr<TavrinStrokeRenderData> m_record;
    StrokeSnapshot m_snapshot;
    std::uint64_t m_strokeIdentity = 0;
    bool m_restartAfterEnd = false;
    int m_reportedError = 0;  // not yet taken by TakeStoreError
    std::mutex m_mutex;
    bool m_pointerDown = false;  // m_mutex
    double lastReleaseTime = 0;  // m_mutex
    double m_pressTime = 0;      // m_mutex
};

}  // namespace tavrin
