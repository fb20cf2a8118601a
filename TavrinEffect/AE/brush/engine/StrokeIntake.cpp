// Sample intake of the stroke rasterization handler: the thread, the sample buffer, smoothing, tangents
// and the hand-over of final samples to the stamping pass.
#include <algorithm>
#include <chrono>
#include <new>
#include <thread>
#include <utility>

#include "brush/StrokeRasterizationHandler.h"

namespace {

// Reserve grows a full vector by this plus one, so storage rises in steps of about a thousand
// samples.
constexpr int kStrokeGrowStep = 1000;
// For the stroke's first ten points the eraser state is followed; after that a change halts
// intake.
constexpr int kEraserSettleSamples = 10;
// How long a streak with no pen data waits for a later sample that has it.
constexpr double kPenDataWaitSeconds = 0.1;
// Bound on RasterizeNow's busy wait for a first sample.
constexpr int kRasterizeNowPolls = 100000;

template <class T>
void Reserve(std::vector<T>& v) {
    // Acts only when full, e.g. size and capacity 1000 become capacity 2001.
    if (v.size() == v.capacity()) v.reserve(v.size() + kStrokeGrowStep + 1);
}

bool SamePosition(const OX_PointF& a, const OX_PointF& b) {
    return a.x == b.x && a.y == b.y;
}

// The pen fields a sample without pen data takes over from the next one with it; its own time, position,
// button state and tangents stay.
void CopyPenState(const OX_PointerSampleData& from, OX_PointerSampleData& to) {
    to.penValid = from.penValid;
    to.eraser = from.eraser;
    to.pressure = from.pressure;
    to.tiltX = from.tiltX;
    to.tiltY = from.tiltY;
    to.penFlag = from.penFlag;
}

}  // namespace

void StrokeBounds::Grow(const StrokeBounds& r) {
    minY = std::min(minY, r.minY);
    minX = std::min(minX, r.minX);
    maxY = std::max(maxY, r.maxY);
    maxX = std::max(maxX, r.maxX);
}

void TavrinStrokeRenderData::GrowBounds(const StrokeBounds& r) {
    StrokeBounds b = Bounds();
    b.Grow(r);
    boundsMin[0] = b.minY, boundsMin[1] = b.minX;
    boundsMax[0] = b.maxY, boundsMax[1] = b.maxX;
}

// Fails when full, so the caller must rasterize to drain before trying again, as ReplayStroke
// does.
bool PointerSampleBuffer::Append(const OX_PointerSampleData& sample) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count >= kCapacity) return false;
    m_samples[m_count++] = sample;
    return true;
}

int PointerSampleBuffer::GetSampleCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

// Drops the first n samples and moves the rest to the front; n is clamped, so count 5 with n 3
// leaves samples 3 and 4 at 0 and 1.
void PointerSampleBuffer::ResumeGrab(int n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    n = std::clamp(n, 0, m_count);
    std::copy(m_samples.begin() + n, m_samples.begin() + m_count, m_samples.begin());
    m_count -= n;
}

// A repeat of the previous raw position with the same button state is dropped. Otherwise the point
// is pulled toward the previous smoothed point by w. With pathAveraging 1, w is 0.95 and x becomes
// 0.05 x + 0.95 of the previous x. The first point is never moved, and incoming keeps the raw
// positions for the repeat test.
void UIStrokeData::AddPoint(OX_PointerSampleData& s, const StrokeRasterizeBrushParams& params, bool smooth) {
    const OX_PointF in{s.x, s.y};
    if (pointCount > 0) {
        if (SamePosition(in, incoming.back()) && s.buttonDown == samples.back().buttonDown) return;
        const float w = smooth ? params.pathAveraging * 0.95f : 0.0f;
        s.x = s.x * (1 - w) + samples.back().x * w;
        s.y = s.y * (1 - w) + samples.back().y * w;
    }
    // Left for SetTangents to fill.
    s.tangentsSet = false;
    Reserve(samples);
    Reserve(incoming);
    samples.push_back(s);
    incoming.push_back(in);
    ++pointCount;
}

void UIStrokeData::Clear() {
    samples.clear();
    incoming.clear();
    pointCount = 0;
}

// Runs Rasterize about every millisecond until stopped, skipping cycles while paused.
void StrokeRasterizationThread::Bind() {
    StartThread([this] {
        busy = true;
        try {
            auto next = std::chrono::steady_clock::now();
            while (!stopRequested) {
                next += std::chrono::milliseconds(1);
                std::this_thread::sleep_until(next);
                // A late cycle does not try to catch up.
                next = std::max(next, std::chrono::steady_clock::now());
                if (!pauseRequested) m_handler.Rasterize();
            }
        } catch (...) {
            // Escaping the thread would end the host. A cycle catches its own failures; what reaches here
            // (the mutex itself failing) ends the thread, and the UI thread's cycles go on alone.
        }
        busy = false;
        finished = true;
    });
}

void StrokeRasterizationHandler::LaunchThread() {
    if (m_thread.HasThread()) return;
    // Cleared first so an earlier stop does not end the new thread at once.
    m_thread.stopRequested = false;
    m_thread.Launch();
}

void StrokeRasterizationHandler::StopThread() {
    m_thread.Kill();
}

// A recorded failure makes IntakeFailed hold, so later cycles do nothing.
void StrokeRasterizationHandler::Rasterize() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // After an eraser flip the intake stops, but ending the stroke still stamps what was accepted.
    if (!m_active || !m_renderData || IntakeFailed() || (m_eraserChanged && !m_forceIdle)) return;
    try {
        // Once the eraser flips, no further samples are taken, but accepted ones are still handed
        // over.
        if (!m_eraserChanged) TakeSamples();
        HandOver(m_forceIdle);
    } catch (const std::bad_alloc&) {
        m_intakeFailure = StrokeIntakeFailure::kOutOfMemory;
    } catch (...) {
        // The stroke keeps what was stamped; the brush element ends it and says why.
        m_intakeFailure = StrokeIntakeFailure::kError;
    }
}

// Null restores the built-in grabber.
void StrokeRasterizationHandler::SetSampleSource(PointerSampleSource* source) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_source = source != nullptr ? source : &m_grabber;
}

bool StrokeRasterizationHandler::TakeWakeSent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_wakeSent, false);
}

// Reads the source under the lock, then spins without it until a sample arrives or the polls run
// out, and rasterizes either way.
void StrokeRasterizationHandler::RasterizeNow() {
    PointerSampleSource* source = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        source = m_source;
    }
    for (int k = 0; k < kRasterizeNowPolls && source->GetSampleCount() == 0; ++k) {
    }
    Rasterize();
}

// Each sample is moved from view to layer space and smoothed only when it starts the stroke or
// follows a pressed sample.
void StrokeRasterizationHandler::TakeSamples() {
    PointerSampleSource& source = *m_source;
    const int n = source.GetSampleCount();
    int consumed = n;
    for (int j = 0; j < n; ++j) {
        OX_PointerSampleData& s = source.Sample(j);
        const bool eraser = s.penValid && s.eraser;
        if (m_uiStroke.pointCount < kEraserSettleSamples) {
            m_streakEraser = eraser;
        } else if (eraser != m_streakEraser) {
            m_eraserChanged = true;
            // The flipped sample and all after it stay in the source.
            consumed = j;
            break;
        }
        const OX_PointF layer = m_viewToLayer({s.x - m_viewOffset.x, s.y - m_viewOffset.y});
        s.x = layer.x;
        s.y = layer.y;
        const bool smooth = m_uiStroke.pointCount == 0 || m_uiStroke.samples.back().buttonDown;
        m_uiStroke.AddPoint(s, m_params, smooth);
    }
    source.ResumeGrab(consumed);
}

// For each k, sets the tangents of sample k + 1 from samples k, k + 1 and k + 2. After a release
// the middle sample's in-tangent is its own position, so the last two samples get none yet.
void StrokeRasterizationHandler::SetTangents(int from, int last) {
    std::vector<OX_PointerSampleData>& p = m_uiStroke.samples;
    for (int k = from; k <= last - 3; ++k) {
        if (!p[k].tangentsSet) {
            p[k].tangentIn = p[k].tangentOut = {p[k].x, p[k].y};
            p[k].tangentsSet = true;
        }
        OX_PointerSampleData& mid = p[k + 1];
        if (p[k + 2].buttonDown) {
            CalcTangentsForMiddlePoint({p[k].x, p[k].y}, {mid.x, mid.y}, {p[k + 2].x, p[k + 2].y},
                                       kPathSmoothingFactor, mid.tangentIn, mid.tangentOut);
        } else {
            mid.tangentIn = {mid.x, mid.y};
        }
        mid.tangentsSet = true;
    }
}

// b counts samples already handed over. With smoothing and 10 points, end is 8; a release at index
// 9 raises it to 9. An idle or draining pen sends all 10.
void StrokeRasterizationHandler::HandOver(bool drain) {
    const int b = static_cast<int>(m_renderData->samples.size());
    const int last = m_uiStroke.pointCount;
    const std::vector<OX_PointerSampleData>& p = m_uiStroke.samples;
    int end = last;
    if (m_params.pathSmoothing != 0) {
        SetTangents(b, last);
        end = std::max(b, last - 2);
    }
    if (last > 0) {
        // The samples before a release go over at once; the release itself waits.
        for (int k = last - 1; k >= b; --k)
            if (!p[k].buttonDown) {
                end = std::max(end, k);
                break;
            }
        m_penIdle = drain || Now() - double(p[last - 1].time) > kPenIdleSeconds;
        if (m_penIdle) end = last;
    }
    // Nothing new past what was processed: no stamping.
    if (end <= 0 || m_renderData->processed >= end) return;
    // The record takes a diameter and hardness in percent.
    m_renderData->size = 2 * m_params.radius;
    m_renderData->hardness = 100 * m_params.hardness;
    if (end > b) m_renderData->samples.insert(m_renderData->samples.end(), p.begin() + b, p.begin() + end);
    if (m_renderData->samples.empty()) return;
    RasterizeRaw();
    m_rasterChanged[0] = m_rasterChanged[1] = true;
    // The host is woken once, until TakeWakeSent clears the flag.
    if (m_penIdle && !m_wakeSent) {
        m_wakeSent = true;
        if (m_hostWakeUp) m_hostWakeUp();
    }
}

// A streak is the pressed run from first to the end of the buffer, or one sample if first is
// released. Samples without pen data take the pen state of the next sample that has it. With none,
// the host is woken and a streak younger than 0.1 s returns -1 to wait. An older one is stamped as
// it is.
std::int32_t StrokeRasterizationHandler::FilterSampleStreak(std::int32_t first) {
    std::vector<OX_PointerSampleData>& s = m_renderData->samples;
    const std::int32_t n = static_cast<std::int32_t>(s.size());
    const std::int32_t len = (first < n && s[first].buttonDown) ? n + 1 - first : 1;
    if (first >= n || s[first].penValid) return first + len;
    std::int32_t k = first + 1;
    while (k < n && !s[k].penValid) ++k;
    if (k < n) {
        for (std::int32_t j = first; j < k; ++j) CopyPenState(s[k], s[j]);
        return first + len;
    }
    if (!m_wakeSent) {
        m_wakeSent = true;
        if (m_hostWakeUp) m_hostWakeUp();
    }
    if (Now() - double(s[first].time) < kPenDataWaitSeconds) {
        m_waitingForPenData = true;
        return -1;
    }
    return first + len;
}

bool StrokeRasterizationHandler::FilterFrom(std::int32_t start, std::int32_t n) {
    const std::vector<OX_PointerSampleData>& s = m_renderData->samples;
    std::int32_t i = start;
    while (i < n) {
        std::int32_t first = i;
        while (first > 0 && s[first - 1].buttonDown) --first;
        // Filtering starts from the head of the pressed run, even before start.
        const std::int32_t next = FilterSampleStreak(first);
        if (next < 0) return false;
        i = std::max(next, i + 1);
    }
    return true;
}

// Starts at the processed count, clamped to zero.
bool StrokeRasterizationHandler::FilterSamplePoints() {
    m_waitingForPenData = false;
    return FilterFrom(std::max(m_renderData->processed, 0),
                      static_cast<std::int32_t>(m_renderData->samples.size()));
}
