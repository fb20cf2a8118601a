#include "foundation/OX_Multithread.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace {

// About the time of a few context switches; long enough to catch a pass that follows at once,
// short enough not to take a core from the host for long.
constexpr int kSpinsBeforeSleep = 200;

}  // namespace

OX_MultithreadPart::OX_MultithreadPart(OX_Multithread* pool, int threadIndex)
    : m_pool(pool), m_threadIndex(threadIndex) {}

OX_MultithreadPart::~OX_MultithreadPart() {
    Kill();
}

void OX_MultithreadPart::Bind() {
    StartThread([this] { OX_MultithreadWorkFunction(this); });
}

void OX_MultithreadPart::Fire() {
    finished = false;
    if (HasThread()) {
        SetPauseState(false);
    } else {
        Bind();
    }
}

void OX_MultithreadPart::SetPauseState(bool pause) {
    std::lock_guard lock(m_wakeMutex);
    pauseRequested = pause;
    m_wakeCondition.notify_all();
}

void OX_MultithreadPart::PausedIfSet() {
    // Passes of a stroke follow each other within a millisecond: a worker that looks a little
    // while before it sleeps is usually still awake for the next one.
    for (int spin = 0; spin < kSpinsBeforeSleep; ++spin) {
        if (!pauseRequested || stopRequested) {
            return;
        }
        std::this_thread::yield();
    }
    std::unique_lock lock(m_wakeMutex);
    m_wakeCondition.wait(lock, [this] { return !pauseRequested || stopRequested; });
}

// A worker that never started has nothing to stop; leaving its stop flag clear lets the first
// Fire start it normally.
void OX_MultithreadPart::Kill() {
    if (!HasThread()) {
        return;
    }
    {
        std::lock_guard lock(m_wakeMutex);
        stopRequested = true;
        pauseRequested = false;
        m_wakeCondition.notify_all();
    }
    OX_Thread::Kill();
}

void OX_MultithreadPart::SetShare(int first, int end) {
    m_firstIndex = first;
    m_endIndex = end;
}

void OX_MultithreadWorkFunction(OX_MultithreadPart* part) {
    OX_Multithread& pool = *part->Pool();
    part->PausedIfSet();
    while (!part->stopRequested) {
        pool.RunShare(*part);
        const bool keep = pool.m_keepWorkers;
        // Parking is requested before the pool hears the share is done, so the next Fire, which
        // comes only after that, always finds the request to clear.
        if (keep) {
            part->SetPauseState(true);
        }
        pool.ReportFinished(*part);
        if (!keep) {
            return;
        }
        part->PausedIfSet();
    }
}

OX_Multithread::OX_Multithread(int taskCount, OX_MultithreadFunction task, void* userData)
    : m_waitForCompletion(true), m_keepWorkers(false) {
    SetupThreads();
    SetTask(taskCount, task, userData);
}

OX_Multithread::OX_Multithread(bool waitForCompletion, bool keepWorkers, int workerCount)
    : m_waitForCompletion(waitForCompletion),
      m_keepWorkers(keepWorkers),
      m_requestedWorkers(std::max(workerCount, 0)) {
    SetupThreads(m_requestedWorkers);
}

OX_Multithread::~OX_Multithread() {
    KillThreads();
}

int OX_Multithread::WorkerCountFor(unsigned hardwareThreads) {
    return hardwareThreads == 0 ? 8 : static_cast<int>(hardwareThreads);
}

void OX_Multithread::SetupThreads(int requested) {
    KillThreads();
    Reset();
    const int count = requested > 0 ? requested : WorkerCountFor(std::thread::hardware_concurrency());
    m_workers.reserve(count);
    for (int k = 0; k < count; ++k) {
        m_workers.push_back(std::make_unique<OX_MultithreadPart>(this, k));
    }
}

int OX_Multithread::DetermineNumberOfThreads() const {
    const int hardware = WorkerCountFor(std::thread::hardware_concurrency());
    return m_taskCount == 0 ? hardware : std::min(hardware, m_taskCount);
}

void OX_Multithread::SetTask(int taskCount, OX_MultithreadFunction task, void* userData, bool staticRanges) {
    m_staticRanges = staticRanges;
    SetTask(taskCount, task, userData);
}

void OX_Multithread::SetTask(int taskCount, OX_MultithreadFunction task, void* userData) {
    if (taskCount <= 0 || task == nullptr) {
        return;
    }
    // The shared task fields must not change under workers still running the previous task.
    if (m_taskInFlight) {
        WaitForCompletion();
    }
    // A pool that does not keep its workers has none left after a task; it makes new ones.
    if (m_workers.empty()) {
        SetupThreads(m_requestedWorkers);
    }
    m_nextIndex = 0;
    m_completed = false;
    m_task = task;
    m_userData = userData;
    m_taskCount = taskCount;
    FireThreads();
}

int OX_Multithread::GetNextIterationIndex() {
    if (m_taskFailed.load(std::memory_order_relaxed)) {
        return -1;
    }
    const std::int64_t index = m_nextIndex.fetch_add(1, std::memory_order_relaxed);
    return index < m_taskCount ? static_cast<int>(index) : -1;
}

// The first N mod a workers take one index more than the others, in ascending order without gaps.
void OX_Multithread::AssignShares() {
    const int base = m_taskCount / m_activeParts;
    int remainder = m_taskCount % m_activeParts;
    int sum = 0;
    for (int k = 0; k < m_activeParts; ++k) {
        const int first = sum;
        sum += base + (remainder > 0 ? 1 : 0);
        --remainder;
        m_workers[k]->SetShare(first, sum);
    }
}

void OX_Multithread::FireThreads() {
    if (m_workers.empty() || m_taskCount <= 0) {
        return;
    }
    m_activeParts = std::min(WorkerCount(), m_taskCount);
    if (m_staticRanges) {
        AssignShares();
    }
    {
        std::lock_guard lock(m_finishMutex);
        m_finishedParts = 0;
        m_failure = nullptr;
    }
    m_taskFailed = false;
    m_taskInFlight = true;
    for (int k = 0; k < m_activeParts; ++k) {
        m_workers[k]->Fire();
    }
    // Workers that end after the task must finish it before they are stopped, or indices are lost.
    const bool mustWait = m_waitForCompletion || !m_keepWorkers;
    if (mustWait) {
        WaitUntilAllFinished();
    }
    if (!m_keepWorkers) {
        KillThreads();
    }
    if (mustWait) {
        RethrowTaskFailure();
    }
}

void OX_Multithread::RunShare(OX_MultithreadPart& part) {
    if (m_staticRanges) {
        for (int i = part.FirstIndex(); i < part.EndIndex() && !part.stopRequested && !m_taskFailed; ++i) {
            RunIndex(part, i);
        }
        return;
    }
    while (!part.stopRequested) {
        const int i = GetNextIterationIndex();
        if (i < 0) {
            return;
        }
        RunIndex(part, i);
    }
}

void OX_Multithread::RunIndex(OX_MultithreadPart& part, int index) {
    try {
        m_task(m_userData, part.ThreadIndex(), index, m_taskCount);
    } catch (...) {
        std::lock_guard lock(m_finishMutex);
        if (!m_failure) {
            m_failure = std::current_exception();
        }
        m_taskFailed = true;
    }
}

void OX_Multithread::ReportFinished(OX_MultithreadPart& part) {
    std::lock_guard lock(m_finishMutex);
    part.finished = true;
    ++m_finishedParts;
    m_finishCondition.notify_all();
}

void OX_Multithread::WaitUntilAllFinished() {
    if (m_taskInFlight) {
        const auto allFinished = [this] { return m_finishedParts >= m_activeParts; };
        for (int spin = 0; spin < kSpinsBeforeSleep && !allFinished(); ++spin) {
            std::this_thread::yield();
        }
        std::unique_lock lock(m_finishMutex);
        m_finishCondition.wait(lock, allFinished);
        m_taskInFlight = false;
    }
    m_completed = true;
}

void OX_Multithread::RethrowTaskFailure() {
    std::exception_ptr failure;
    {
        std::lock_guard lock(m_finishMutex);
        failure = std::exchange(m_failure, nullptr);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void OX_Multithread::WaitForCompletion() {
    WaitUntilAllFinished();
    RethrowTaskFailure();
}

void OX_Multithread::KillThreads() {
    for (auto& worker : m_workers) {
        worker->Kill();
    }
    m_workers.clear();
    m_taskInFlight = false;
}

void OX_Multithread::Reset() {
    m_taskCount = 0;
    m_nextIndex = 0;
    m_completed = false;
}

void OX_MultithreadTask(int taskCount, OX_MultithreadFunction task, void* userData) {
    OX_Multithread pool(taskCount, task, userData);
}
