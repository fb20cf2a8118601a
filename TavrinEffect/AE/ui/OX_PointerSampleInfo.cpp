/*
 * Shared state between the pointer-sampling thread and its owner, with the sample buffer, button
 * state, button times and error text guarded by m_mutex. LaunchGrabThread clears that state and
 * starts OX_PointerGrabFunction on this object; KillGrabThread raises stop and joins. A new pen
 * connection is handed over in two steps: RenewPenApi parks it under m_penMutex and TakeRenewedPen
 * copies it into penApi on the sampling thread. The owner removes consumed samples from the front
 * with ResumeGrab.
 */
#include "OX_PointerSampleInfo.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#ifndef _WIN32
#include "TabletRecordMapping.h"
#endif

namespace {

#ifdef _WIN32

// When the connected flag, cache, context and library all match, RenewPenApi treats the connection
// as unchanged and skips the hand-over.
bool SameConnection(const GraphicPenApiData& a, const GraphicPenApiData& b) {
    return a.connected == b.connected && a.cache == b.cache && a.context == b.context &&
           a.library == b.library;
}

#else

// A server time, 0 when the record cannot be read: a failed read must not synthesize a click.
OX_ClockSeconds ServerTimeOrZero(const GraphicPenApiData& api, PenTime (*read)(const TabletSharedRecord&)) {
    // A missing connection or shared record yields the same 0 as a failed read.
    if (!api.connected || api.serverData == nullptr) return 0;
    try {
        return read(*api.serverData);
    } catch (const TabletRecordError&) {
        return 0;
    }
}

bool SameConnection(const GraphicPenApiData& a, const GraphicPenApiData& b) {
    return a.connected == b.connected && a.serverData == b.serverData && a.mapping == b.mapping &&
           a.connection == b.connection;
}

#endif

}  // namespace

#ifdef _WIN32

// WinTab publishes no button times: a press between two polls is not recovered on Windows.
OX_ClockSeconds TabletPenSource::LastDownTime() {
    return 0;
}

OX_ClockSeconds TabletPenSource::LastUpTime() {
    return 0;
}

#else

// Read at full precision: the comparison with the previous poll's time is exact to the millisecond.
OX_ClockSeconds TabletPenSource::LastDownTime() {
    return ServerTimeOrZero(m_api, GetLastDownTime);
}

OX_ClockSeconds TabletPenSource::LastUpTime() {
    return ServerTimeOrZero(m_api, GetLastUpTime);
}

#endif

// SetSources replaces the system pointer and clock set here.
OX_PointerSampleInfo::OX_PointerSampleInfo()
    : m_samples(std::make_unique<OX_PointerSampleData[]>(kPointerSampleCapacity)),
      m_pointer(&SystemSamplerPointer()),
      m_clock(OX_GetSystemTimeAsSecondsWithMiliseconds) {}

OX_PointerSampleInfo::~OX_PointerSampleInfo() {
    KillGrabThread();
}

// This version takes every press: kClickLegitimate for any point.
int OX_PointerSampleInfo::CheckClickLegitimacy(OX_PointTemplate<float>) {
    return kClickLegitimate;
}

bool OX_PointerSampleInfo::LaunchGrabThread() {
    // Stopping any running thread first keeps two threads from ever filling the same buffer.
    KillGrabThread();
    stop.store(false);
    m_refusePress.store(false);
    {
        std::lock_guard lock(m_mutex);
        // Otherwise samples left from the previous launch would be read as new ones.
        m_count = 0;
        m_grabError.clear();
        m_grabFailed.store(false);
    }
    try {
        // The thread keeps this pointer; the destructor's KillGrabThread joins it before the
        // object goes.
        m_thread = std::make_unique<std::thread>(OX_PointerGrabFunction, this);
        return true;
    } catch (const std::system_error& error) {
        ReportGrabError(error.what());
        return false;
    }
}

void OX_PointerSampleInfo::KillGrabThread() noexcept {
    if (!m_thread) return;
    try {
        // The loop checks stop once per pass, so the join waits about one interval plus one pass.
        stop.store(true);
        if (m_thread->joinable()) m_thread->join();
    } catch (...) {
        // Stopping must never fail the owner; a thread that cannot be joined is left to end on its own.
        if (m_thread->joinable()) m_thread->detach();
    }
    m_thread.reset();
}

void OX_PointerSampleInfo::RenewPenApi(const GraphicPenApiData& api) {
    std::lock_guard lock(m_penMutex);
    // An identical connection already parked or taken changes nothing, so the loop never
    // reinstalls an unchanged pen.
    if (m_penRenewed && SameConnection(m_renewedPen, api)) return;
    m_renewedPen = api;
    m_penRenewed = true;
    m_penRenewPending.store(true);
}

void OX_PointerSampleInfo::TakeRenewedPen() {
    // The atomic check lets most passes skip m_penMutex.
    if (!m_penRenewPending.load()) return;
    std::lock_guard lock(m_penMutex);
    penApi = m_renewedPen;
    m_penRenewPending.store(false);
}

int OX_PointerSampleInfo::GetSampleCount() {
    std::lock_guard lock(m_mutex);
    return m_count;
}

void OX_PointerSampleInfo::ResumeGrab(int n) {
    std::lock_guard lock(m_mutex);
    // With 10 samples, n = 4 moves the last 6 to the front and leaves a count of 6; n = 15 clamps
    // to 10 and empties the buffer.
    n = std::clamp(n, 0, m_count);
    std::memmove(m_samples.get(), m_samples.get() + n, (m_count - n) * sizeof(OX_PointerSampleData));
    m_count -= n;
}

bool OX_PointerSampleInfo::ButtonDown() {
    std::lock_guard lock(m_mutex);
    return m_buttonDown;
}

OX_ClockSeconds OX_PointerSampleInfo::LastButtonDownTime() {
    std::lock_guard lock(m_mutex);
    return m_lastButtonDownTime;
}

OX_ClockSeconds OX_PointerSampleInfo::LastButtonUpTime() {
    std::lock_guard lock(m_mutex);
    return m_lastButtonUpTime;
}

std::string OX_PointerSampleInfo::GrabError() {
    std::lock_guard lock(m_mutex);
    return m_grabError;
}

void OX_PointerSampleInfo::SetSources(const SamplerPointerSource& pointer, SamplerClock clock,
                                      PointerPenSource* pen) {
    m_pointer = &pointer;
    m_clock = std::move(clock);
    // A null pen falls back to the built-in tablet source, so m_pen is never null after this call.
    m_pen = pen != nullptr ? pen : &m_tabletPen;
}

void OX_PointerSampleInfo::ReportGrabError(std::string text) {
    std::lock_guard lock(m_mutex);
    // An empty text becomes a generic message, so GrabError is non-empty whenever the failure flag
    // is set.
    m_grabError = text.empty() ? "pointer sampling failed" : std::move(text);
    m_grabFailed.store(true);
}
