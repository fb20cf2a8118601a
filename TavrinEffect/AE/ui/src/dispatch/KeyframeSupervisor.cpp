/*
 * Watches one effect parameter's keyframes for changes by comparing them with a cached copy,
 * spread over idle calls. LaunchCheck runs at most once per kCheckInterval and compares keys in
 * rotation within kCheckBudget. On a difference it refreshes the whole cache and, unless
 * suppressed, invalidates the source's cache. A mutex guards LaunchCheck and IsDue, and the
 * destructor takes it so it waits for a running check.
 */
#include "ui/KeyframeSupervisor.h"

#include "ParamPositions.h"

KeyframeSupervisor::KeyframeSupervisor(std::int32_t paramIndex, Clock clock)
    : m_paramIndex(paramIndex),
      m_clock(clock ? std::move(clock) : Clock(OX_GetSystemTimeAsSecondsWithMiliseconds)) {}

KeyframeSupervisor::~KeyframeSupervisor() {
    std::lock_guard<std::mutex> wait(m_mutex);
}

bool KeyframeSupervisor::IsDue() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clock() - m_lastCheck >= kCheckInterval;
}

// A key count that differs from the cache is a difference at once; the check time is then left alone,
// so that the next idle call checks again.
void KeyframeSupervisor::LaunchCheck(KeyframeSource& source, bool suppress) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const OX_ClockSeconds start = m_clock();
    if (start - m_lastCheck < kCheckInterval) return;
    m_keyCount = source.KeyCount();
    m_differenceFound = false;
    m_wrapped = false;
    m_suppress = suppress;
    m_startMark = m_cursor;
    if (m_cache.size() != static_cast<std::size_t>(m_keyCount)) {
        FoundDifference(source);
        return;
    }
    CheckKeyframes(source, start);
    // After a difference the rotation restarts at key 0.
    if (m_differenceFound) m_cursor = 0;
    m_lastCheck = m_clock();
}

// Keys are compared in rotation from where the previous check stopped, never twice in one check.
void KeyframeSupervisor::CheckKeyframes(KeyframeSource& source, OX_ClockSeconds start) {
    m_lastCheck = m_clock();
    if (m_keyCount <= 0) return;
    while (!m_differenceFound) {
        // Running out of budget leaves m_cursor where it stopped, so the next check resumes there.
        if (m_clock() - start > kCheckBudget) return;
        // E.g. 5 keys with the start mark at 3: compares 3, 4, wraps, then 0, 1, 2, and stops on
        // reaching 3.
        if (m_wrapped && (m_cursor == m_startMark || m_cursor == m_keyCount)) return;
        if (m_cursor >= m_keyCount) {
            m_wrapped = true;
            m_cursor = 0;
            if (m_cursor == m_startMark) return;
        }
        if (!(source.GetKeyData(m_cursor) == m_cache[static_cast<std::size_t>(m_cursor)]))
            FoundDifference(source);
        ++m_cursor;
    }
}

void KeyframeSupervisor::FoundDifference(KeyframeSource& source) {
    if (m_differenceFound) return;
    m_differenceFound = true;
    if (!m_suppress) source.InvalidateCache();
    // A negative count gives an empty cache; every key is re-read, so the cache matches the source
    // after one difference.
    m_cache.resize(static_cast<std::size_t>(m_keyCount < 0 ? 0 : m_keyCount));
    for (std::int32_t i = 0; i < m_keyCount; ++i) m_cache[static_cast<std::size_t>(i)] = source.GetKeyData(i);
}

PaintKeysSupervisor::PaintKeysSupervisor(Clock clock)
    : KeyframeSupervisor(tavrin::kParamPaintKeyframes, std::move(clock)) {}

FillKeysSupervisor::FillKeysSupervisor(Clock clock)
    : KeyframeSupervisor(tavrin::kParamFillKeyframes, std::move(clock)) {}
