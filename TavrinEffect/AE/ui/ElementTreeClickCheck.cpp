/*
 * Attach waits for the tree lock while Ask only tries it, so the UI thread can hold that lock
 * across events without stalling the sampling thread.
 */
#include "ElementTreeClickCheck.h"

void ElementTreeClickCheck::Attach(ClickLegitimacyJudge* root) {
    std::lock_guard lock(m_treeLock);
    m_root = root;
}

int ElementTreeClickCheck::Ask(OX_PointTemplate<float> windowPoint) {
    std::unique_lock lock(m_treeLock, std::try_to_lock);
    if (!lock.owns_lock()) return kClickUndecided;
    if (m_root == nullptr) return kClickRefused;
    return m_root->CheckClickLegitimacy(windowPoint);
}
