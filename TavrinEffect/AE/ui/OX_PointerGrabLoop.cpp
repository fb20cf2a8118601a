// The sampling loop. On macOS it reads a fresh event's location and the button mask (through the macOS
// stand-in) and recovers short clicks from the tablet server; on Windows it reads the cursor position and
// the effect's button, and has no short-click step. The pen comes through the sampler's pen source.

#include "OX_PointerGrabLoop.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include "ui/UIeventData.h"
#endif

PointerGrabLoop::PointerGrabLoop(OX_PointerSampleInfo& sampler)
    : m_sampler(sampler),
      m_held(std::make_unique<OX_PointerSampleData[]>(kPointerSampleCapacity)),
      m_pressesHandledUntil(sampler.m_clock()) {}

bool PointerGrabLoop::RunPass() {
    m_sampler.TakeRenewedPen();
    if (m_sampler.m_refusePress.exchange(false)) RefusePress();
    if (m_sampler.pause.load()) {
        if (!m_prevDown) return false;
        m_releasePending = true;
    }
    // A full buffer stops everything, the button bookkeeping included, until the consumer drains it.
    if (m_sampler.GetSampleCount() >= kPointerSampleCapacity) return false;
    const Poll poll = ReadPointer();
    bool down = SynthesizeShortClick(poll.down);
    RecordButtonChange(down);
    Decide(poll, down);
    m_prevDown = down;
    return true;
}

#ifdef _WIN32

// A cursor the system cannot read (a secure desktop in front) stays where it was last read, so that no
// sample jumps to the screen's corner.
PointerGrabLoop::Poll PointerGrabLoop::ReadPointer() {
    POINT position{};
    if (m_sampler.m_pointer->Position(position)) {
        m_lastCursor = {static_cast<float>(position.x), static_cast<float>(position.y)};
    }
    return {m_lastCursor, m_sampler.m_pointer->EffectButton() == kUIMouseLeft};
}

#else

PointerGrabLoop::Poll PointerGrabLoop::ReadPointer() {
    const macos::PointerLocation location = m_sampler.m_pointer->Location();
    // The primary button alone: a chord with another button is not a stroke.
    const bool down = m_sampler.m_pointer->PressedMouseButtons() == macos::kPrimaryButtonBit;
    return {{location.x, location.y}, down};
}

#endif

// A press and release that both fall between two polls is seen only by the tablet server. A server
// press newer than every press already accounted for (the polls that saw the button down, the presses
// synthesized before, the sampler's start) makes one pass with the button down, and further passes only
// while the server still reports it pressed. Comparing with the presses accounted for, not with the
// previous poll, keeps a click whose press the server publishes a few polls late.
bool PointerGrabLoop::SynthesizeShortClick(bool down) {
#ifdef _WIN32
    return down;  // WinTab keeps no press times
#else
    PointerPenSource& pen = *m_sampler.m_pen;
    if (down) {
        m_clickSynthesized = false;
        m_pressesHandledUntil = std::max(m_pressesHandledUntil, m_sampler.m_clock());
        if (pen.Connected()) m_pressesHandledUntil = std::max(m_pressesHandledUntil, pen.LastDownTime());
    } else if (pen.Connected()) {
        const OX_ClockSeconds pressed = pen.LastDownTime();
        if (pressed > m_pressesHandledUntil) {
            down = true;
            m_clickSynthesized = true;
            m_pressesHandledUntil = pressed;
        } else if (m_clickSynthesized) {
            down = pen.LastUpTime() < pressed;
            m_clickSynthesized = down;
        }
    }
    return down;
#endif
}

void PointerGrabLoop::RecordButtonChange(bool down) {
    if (down == m_prevDown) return;
    if (!down) m_sampler.PressReleased();
    std::lock_guard lock(m_sampler.m_mutex);
    m_sampler.m_buttonDown = down;
    (down ? m_sampler.m_lastButtonDownTime : m_sampler.m_lastButtonUpTime) = m_sampler.m_clock();
}

void PointerGrabLoop::Decide(const Poll& poll, bool& down) {
    if (m_holding) {
        DecideHeld(poll, down);
    } else if (!down && !m_prevDown) {
        // Pointer at rest with the button up: nothing to record.
    } else if (m_prevDown && !m_lastAppendedDown) {
        // The press was refused: none of it is recorded, its release included, unless the brush took it
        // as a stroke's since (the judge may have read the modifier keys of the pick just before it).
        if (down && m_sampler.PressTakenAsStroke()) AppendToBuffer(poll, down);
    } else if (m_prevDown) {
        AppendToBuffer(poll, down);
    } else {
        DecidePress(poll, down);
    }
}

void PointerGrabLoop::DecideHeld(const Poll& poll, bool& down) {
    if (m_sampler.m_clock() - m_holdStart >= kClickHoldSeconds) {
        m_heldCount = 0;
        m_holding = false;
        return;
    }
    if (m_heldCount >= kPointerSampleCapacity) return;
    if (m_sampler.CheckClickLegitimacy(m_heldPoint) != kClickLegitimate) {
        AppendToHeld(poll, down);
        return;
    }
    if (MoveHeldToBuffer()) AppendToBuffer(poll, down);
}

void PointerGrabLoop::DecidePress(const Poll& poll, bool& down) {
    const int answer = m_sampler.CheckClickLegitimacy(poll.point);
    if (answer == kClickRefused) return;
    if (answer == kClickUndecided) {
        m_holding = true;
        m_holdStart = m_sampler.m_clock();
        m_heldPoint = poll.point;
        AppendToHeld(poll, down);
        return;
    }
    AppendToBuffer(poll, down);
}

// The owner ended any open stroke before it refused the press, so nothing in the buffer is wanted any more;
// a press still down is then treated as refused up to its release.
void PointerGrabLoop::RefusePress() {
    {
        std::lock_guard lock(m_sampler.m_mutex);
        m_sampler.m_count = 0;
    }
    m_heldCount = 0;
    m_holding = false;
    m_lastAppendedDown = false;
}

// Moves the held samples, in order, behind the buffer's; what does not fit is dropped. Returns whether
// room is left for the current sample.
bool PointerGrabLoop::MoveHeldToBuffer() {
    std::lock_guard lock(m_sampler.m_mutex);
    const int room = std::max(0, kPointerSampleCapacity - m_sampler.m_count);
    const int moved = std::min(room, m_heldCount);
    std::memcpy(m_sampler.m_samples.get() + m_sampler.m_count, m_held.get(),
                moved * sizeof(OX_PointerSampleData));
    m_sampler.m_count += moved;
    m_heldCount = 0;
    m_holding = false;
    return m_sampler.m_count < kPointerSampleCapacity;
}

// Writes one sample; the caller holds the sampler's mutex. The pen's record is read under it too (its
// reads never wait on this mutex).
void PointerGrabLoop::Append(OX_PointerSampleData& target, const Poll& poll, bool& down) {
    target = OX_PointerSampleData{};
    target.time = m_sampler.m_clock();
    target.x = poll.point.x;
    target.y = poll.point.y;
    target.buttonDown = down;
    GraphicPenStateData pen;
    if (m_sampler.m_pen->CurrentState(pen)) {
        target.penValid = true;
        target.eraser = pen.eraser;
        target.pressure = pen.pressure;
        target.tiltX = pen.tiltX;
        target.tiltY = pen.tiltY;
        target.penFlag = pen.valid;
    }
    if (m_releasePending) {
        target.buttonDown = false;
        down = false;
        m_releasePending = false;
    }
}

void PointerGrabLoop::AppendToBuffer(const Poll& poll, bool& down) {
    std::lock_guard lock(m_sampler.m_mutex);
    if (m_sampler.m_count >= kPointerSampleCapacity) return;  // only this thread fills it; never reached
    m_lastAppendedDown = down;
    Append(m_sampler.m_samples[m_sampler.m_count], poll, down);
    ++m_sampler.m_count;
}

void PointerGrabLoop::AppendToHeld(const Poll& poll, bool& down) {
    std::lock_guard lock(m_sampler.m_mutex);
    Append(m_held[m_heldCount], poll, down);
    ++m_heldCount;
}

namespace {

std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

// Until the next pass is due. Windows sleeps whole milliseconds and cuts a shorter wait to none, so there
// the wait is rounded up: else every pass a hair short of the interval would come at once.
void SleepUntil(std::chrono::steady_clock::time_point due) {
#ifdef _WIN32
    const auto left = due - std::chrono::steady_clock::now();
    if (left > left.zero()) std::this_thread::sleep_for(std::chrono::ceil<std::chrono::milliseconds>(left));
#else
    std::this_thread::sleep_until(due);
#endif
}

}  // namespace

void OX_PointerGrabFunction(OX_PointerSampleInfo* sampler) {
    try {
        PointerGrabLoop loop(*sampler);
        while (!sampler->stop.load()) {
            loop.RunPass();
            // An absolute deadline: a wake-up that comes early sleeps again rather than poll early.
            SleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(sampler->intervalMs));
        }
    } catch (...) {
        // Escaping the thread would end the host; the owner learns of it through GrabError instead.
        sampler->ReportGrabError(CurrentExceptionText());
    }
}
