#pragma once
// One pass of the sampling thread, kept apart from the thread so that tests can run passes one by one.

#include <memory>

#include "OX_PointerSampleInfo.h"

/// Seconds for which the samples of an undecided press are held before they are dropped.
inline constexpr OX_ClockSeconds kClickHoldSeconds = 0.5;

/// The thread's private state over one sampler; fresh for every launch. Not thread-safe: one loop runs
/// on one thread.
class PointerGrabLoop {
  public:
    explicit PointerGrabLoop(OX_PointerSampleInfo& sampler);

    /// One pass: pause, full buffer, poll, short click, button bookkeeping, decide and append; the
    /// caller sleeps. Returns whether the pointer was polled.
    bool RunPass();

    /// Samples held for an undecided press.
    int HeldCount() const { return m_heldCount; }

  private:
    struct Poll {
        OX_PointTemplate<float> point;
        bool down;
    };

    Poll ReadPointer();
    bool SynthesizeShortClick(bool down);
    void RecordButtonChange(bool down);
    void Decide(const Poll& poll, bool& down);
    void DecideHeld(const Poll& poll, bool& down);
    void DecidePress(const Poll& poll, bool& down);
    bool MoveHeldToBuffer();
    void RefusePress();
    void Append(OX_PointerSampleData& target, const Poll& poll, bool& down);
    void AppendToBuffer(const Poll& poll, bool& down);
    void AppendToHeld(const Poll& poll, bool& down);

    OX_PointerSampleInfo& m_sampler;
    bool m_prevDown = false;
    bool m_lastAppendedDown = false;
    bool m_releasePending = false;
    bool m_holding = false;
    std::unique_ptr<OX_PointerSampleData[]> m_held;
    int m_heldCount = 0;
    OX_ClockSeconds m_holdStart = 0;
    OX_PointTemplate<float> m_heldPoint{};
    OX_ClockSeconds m_pressesHandledUntil;  // the newest press already turned into samples
    bool m_clickSynthesized = false;
#ifdef _WIN32
    OX_PointTemplate<float> m_lastCursor{};  // the last cursor position the system could tell
#endif
};
