#pragma once
// How the sampling thread asks the composition-window root whether a press starts a stroke without
// reading the element tree while the UI thread changes it.

#include <mutex>

#include "foundation/OX_Point.h"

/// Answers of CheckClickLegitimacy.
inline constexpr int kClickRefused = 0;
inline constexpr int kClickLegitimate = 1;
inline constexpr int kClickUndecided = -1;

/// What the composition-window root answers about a press at a window point (kClickLegitimate,
/// kClickUndecided or kClickRefused). The root implements it; it is only called with the element
/// tree's lock held, so it may read the tree.
class ClickLegitimacyJudge {
  public:
    virtual int CheckClickLegitimacy(OX_PointTemplate<float> windowPoint) = 0;

  protected:
    ~ClickLegitimacyJudge() = default;
};

/// The sampler's way to the root. `treeLock` guards the element tree: the UI thread holds it while it
/// changes the tree (the event port may simply hold it around each event). Thread-safe.
class ElementTreeClickCheck {
  public:
    explicit ElementTreeClickCheck(std::mutex& treeLock) : m_treeLock(treeLock) {}

    /// Sets the root to ask (null: none). Takes the tree lock, so once it returns no question is
    /// running on the previous root. Must not be called with the tree lock held.
    void Attach(ClickLegitimacyJudge* root);
    /// Sets the root without the tree lock: only while no thread can call Ask (before the asking thread
    /// starts or after it was joined), so that a UI thread holding the tree lock may call it.
    void AttachUnasked(ClickLegitimacyJudge* root) { m_root = root; }

    /// The root's answer, asked with the tree lock held. Never waits for the lock: while the UI thread
    /// holds it the answer is kClickUndecided, so the sampler holds the press and asks again on its next
    /// poll, and a UI thread that stops the sampler while holding the lock cannot deadlock with it.
    /// Without a root there is nothing to paint into: kClickRefused.
    int Ask(OX_PointTemplate<float> windowPoint);

  private:
    std::mutex& m_treeLock;
    ClickLegitimacyJudge* m_root = nullptr;  // guarded by m_treeLock
};
