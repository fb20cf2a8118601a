/*
 * Serves the Iterate suite through the single active IterateSuite and keeps m_threads - 1 worker
 * threads asleep on m_wake. Iterate publishes a Job under m_mutex and bumps m_generation to wake
 * the workers. It then runs iteration 0 and any further items on the calling thread and waits on
 * m_done until each worker has finished. Items are handed out through an atomic counter, and the
 * first nonzero error stops new items being taken. AbortSwitch, also single-instance, answers the
 * abort and progress callbacks with a cancel once a chosen poll count is reached.
 */
#include "aehost/IterateSuite.h"

#include <stdexcept>

namespace aehost {

namespace {
IterateSuite* activeIterate = nullptr;
AbortSwitch* activeAbort = nullptr;
// Set on threads that are running iterations, so that a nested iteration does not wait for itself.
thread_local bool insideIteration = false;

class InsideIteration {
  public:
    // The previous value is restored on exit, so nested scopes leave the flag as they found it.
    InsideIteration() : m_previous(insideIteration) { insideIteration = true; }
    ~InsideIteration() { insideIteration = m_previous; }

  private:
    bool m_previous;
};
}  // namespace

struct IterateSuiteFunctions {
    static PF_Err GetNumThreads(A_long* threadsPL) {
        if (threadsPL == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *threadsPL = activeIterate->m_threads;
        return PF_Err_NONE;
    }
    static PF_Err IterateGeneric(A_long count, void* refcon, AEGP_IterateFunc fn) {
        return activeIterate->Iterate(count, refcon, fn);
    }
};

IterateSuite::IterateSuite(SuiteRegistry& registry, int threads) {
    if (activeIterate != nullptr) throw std::logic_error("only one headless host may run at a time");
    activeIterate = this;
    m_suite = {IterateSuiteFunctions::GetNumThreads, IterateSuiteFunctions::IterateGeneric};
    registry.Register(&m_suite);
    const unsigned hardware = std::thread::hardware_concurrency();
    // Zero or a negative count means the hardware's thread count, or 8 if that is unknown.
    SetThreadCount(threads > 0 ? threads : hardware == 0 ? 8 : int(hardware));
}

IterateSuite::~IterateSuite() {
    StopWorkers();
    activeIterate = nullptr;
}

void IterateSuite::SetThreadCount(int threads) {
    // Holding m_callMutex keeps workers from being replaced during a parallel Iterate.
    std::lock_guard<std::mutex> call(m_callMutex);
    StopWorkers();
    m_threads = threads < 1 ? 1 : threads;
    StartWorkers();
}

void IterateSuite::StartWorkers() {
    m_stop = false;
    // New workers must not take the last job's generation for a new one.
    const long generation = m_generation;
    // Worker indices start at 1 because index 0 is the calling thread.
    for (int k = 1; k < m_threads; ++k)
        m_workers.emplace_back([this, k, generation] { WorkerLoop(k, generation); });
}

void IterateSuite::StopWorkers() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // Each worker returns once it sees m_stop, so the joins end.
    for (std::thread& worker : m_workers) worker.join();
    m_workers.clear();
}

void IterateSuite::RunOne(Job& job, int threadIndex, A_long i) {
    const PF_Err err = job.fn(job.refcon, threadIndex, i, job.count);
    if (err != PF_Err_NONE) {
        PF_Err none = PF_Err_NONE;
        // Only the first error is kept; errors from later items are dropped.
        job.firstError.compare_exchange_strong(none, err);
    }
}

void IterateSuite::RunItems(Job& job, int threadIndex) {
    InsideIteration inside;
    for (;;) {
        // Stops taking new items once any error is set; items already running still finish.
        if (job.firstError.load() != PF_Err_NONE) return;
        const A_long i = job.next.fetch_add(1);
        if (i >= job.count) return;
        RunOne(job, threadIndex, i);
    }
}

void IterateSuite::RunCallersItems(Job& job) {
    InsideIteration inside;
    RunOne(job, 0, 0);
    RunItems(job, 0);
}

void IterateSuite::WorkerLoop(int threadIndex, long seen) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Waking on a changed generation means spurious wakeups, or a job already handled, never
        // run twice.
        m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
        if (m_stop) return;
        seen = m_generation;
        Job* job = m_job;
        lock.unlock();
        RunItems(*job, threadIndex);
        lock.lock();
        // The last worker to finish wakes the waiting caller.
        if (--m_busyWorkers == 0) m_done.notify_all();
    }
}

PF_Err IterateSuite::Iterate(A_long count, void* refcon, AEGP_IterateFunc fn) {
    if (fn == nullptr || count < 0) return PF_Err_BAD_CALLBACK_PARAM;
    // Counts every call. For example, FailNthIteration(2) with 5 calls made gives m_failAt 7, so
    // the second call after it returns the error without running anything.
    if (++m_iterations == m_failAt.load()) return m_failError.load();
    if (count == 0) return PF_Err_NONE;
    Job job;
    job.fn = fn, job.refcon = refcon, job.count = count;
    // Iteration 0 is the caller's own (so it always takes part); the rest are handed out from 1.
    job.next = 1;
    // Runs everything on the caller, in order 0, 1, 2 and so on, when nested, single-threaded,
    // single-item or in-order. Nesting must run inline because a worker waiting on m_callMutex or
    // m_done would never be released.
    if (insideIteration || m_threads == 1 || count == 1 || m_inOrder) {
        RunCallersItems(job);
        return job.firstError.load();
    }
    // Serialises parallel iterations started from different threads.
    std::lock_guard<std::mutex> call(m_callMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_job = &job;
        // Every worker is counted because each one wakes on the new generation and decrements the
        // count, even if no items are left for it.
        m_busyWorkers = int(m_workers.size());
        ++m_generation;
    }
    // The workers start on the job while the caller runs iteration 0, as a host's render threads do.
    m_wake.notify_all();
    RunCallersItems(job);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return m_busyWorkers == 0; });
    // The job lives on this stack frame, so the pointer is cleared before the frame ends.
    m_job = nullptr;
    return job.firstError.load();
}

void IterateSuite::FailNthIteration(long n, PF_Err err) {
    m_failError = err;
    // Zero disables the failure; otherwise it is set relative to the calls made so far.
    m_failAt = n == 0 ? 0 : m_iterations.load() + n;
}

AbortSwitch::AbortSwitch() {
    if (activeAbort != nullptr) throw std::logic_error("only one headless host may run at a time");
    activeAbort = this;
}

AbortSwitch::~AbortSwitch() {
    activeAbort = nullptr;
}

void AbortSwitch::FireOnPoll(long k) {
    // k of zero or less disables the cancel; otherwise it fires on the k-th poll from now.
    m_fireAt = k <= 0 ? 0 : m_polls.load() + k;
}

PF_Err AbortSwitch::Poll() {
    const long poll = ++m_polls;
    const long fireAt = m_fireAt.load();
    // Once the poll count is reached, every later poll also cancels.
    return fireAt != 0 && poll >= fireAt ? PF_Interrupt_CANCEL : PF_Err_NONE;
}

PF_Err AbortSwitch::Abort(PF_ProgPtr) {
    // The callbacks carry no context, so they reach the active switch; without one they report no
    // error.
    return activeAbort == nullptr ? PF_Err_NONE : activeAbort->Poll();
}

PF_Err AbortSwitch::Progress(PF_ProgPtr, A_long, A_long) {
    return activeAbort == nullptr ? PF_Err_NONE : activeAbort->Poll();
}

PF_InteractCallbacks AbortSwitch::Callbacks() const {
    // Value-initialised, so every callback other than abort and progress stays null.
    PF_InteractCallbacks inter{};
    inter.abort = Abort;
    inter.progress = Progress;
    return inter;
}

}  // namespace aehost
