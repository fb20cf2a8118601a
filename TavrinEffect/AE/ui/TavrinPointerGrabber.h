#pragma once
// The pointer sampler of the brush: its samples are the ones the stroke rasterization thread takes in, and
// its click judgement asks the composition-window root, through the element tree's lock.

#include <atomic>
#include <mutex>

#include "ElementTreeClickCheck.h"
#include "OX_PointerSampleInfo.h"
#include "brush/StrokeRasterizationHandler.h"

class TavrinPointerGrabber final : public OX_PointerSampleInfo, public PointerSampleSource {
  public:
    /// `treeLock` is the element tree's lock (held by the UI thread around each event of the tree).
    explicit TavrinPointerGrabber(std::mutex& treeLock);
    /// Stops the thread first: it may be asking the judge, which reads this object.
    ~TavrinPointerGrabber();

    /// The root's answer for the press point moved into the window (minus the view offset); a press the
    /// brush has already taken as a stroke press is legitimate without asking.
    int CheckClickLegitimacy(OX_PointTemplate<float> point) override;

    /// The brush took the current press as a stroke press (set inside its mouse-down, cleared at the
    /// release): the sampler need not wait for the tree, which the UI thread holds for the whole event.
    void SetStrokePress(bool taken) { m_strokePress.store(taken); }
    bool PressTakenAsStroke() override { return m_strokePress.load(); }
    void PressReleased() override { m_strokePress.store(false); }

    /// The root to ask (null: none, every press refused). Only while the sampling thread is stopped; the
    /// caller may hold the tree lock.
    void AttachRoot(ClickLegitimacyJudge* root) { m_check.AttachUnasked(root); }
    /// The window's origin in screen coordinates.
    void SetViewOffset(OX_PointTemplate<float> offset);

    // The rasterization thread's view of the buffer.
    int GetSampleCount() override { return OX_PointerSampleInfo::GetSampleCount(); }
    OX_PointerSampleData& Sample(int j) override { return Samples()[j]; }
    void ResumeGrab(int n) override { OX_PointerSampleInfo::ResumeGrab(n); }

  private:
    ElementTreeClickCheck m_check;
    std::atomic<bool> m_strokePress{false};
    std::mutex m_offsetMutex;
    OX_PointTemplate<float> m_viewOffset{};  // m_offsetMutex
};
