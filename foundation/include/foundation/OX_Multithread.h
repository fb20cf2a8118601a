#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/OX_Thread.h"

/// The task a pool runs: called once per index 0 to taskCount - 1, with the index of the worker
/// (0 to active parts - 1, for per-thread scratch space). Called from several threads at once
/// with different indices.
using OX_MultithreadFunction = void (*)(void* userData, int threadIndex, int index, int taskCount);

class OX_Multithread;
class OX_MultithreadPart;

/// The body of every worker thread of a pool.
void OX_MultithreadWorkFunction(OX_MultithreadPart* part);

/// One worker of an `OX_Multithread`. Its thread starts the first time it is fired; in a pool
/// that keeps its workers it parks between tasks until the next `Fire`. Driven by its pool only.
class OX_MultithreadPart : public OX_Thread {
  public:
    OX_MultithreadPart(OX_Multithread* pool, int threadIndex);
    ~OX_MultithreadPart() override;

    /// Clears `finished`; wakes the parked thread, or starts it the first time.
    void Fire();

    /// Sets `pauseRequested` under the wake mutex and wakes the thread to look at it.
    void SetPauseState(bool pause);

    /// Called by the worker thread: waits while `pauseRequested` is set and `stopRequested` clear.
    void PausedIfSet();

    /// Sets `stopRequested`, wakes a parked thread and joins it.
    void Kill();

    OX_Multithread* Pool() const { return m_pool; }
    int ThreadIndex() const { return m_threadIndex; }
    int FirstIndex() const { return m_firstIndex; }
    int EndIndex() const { return m_endIndex; }
    void SetShare(int first, int end);

  protected:
    void Bind() override;

  private:
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
    OX_Multithread* m_pool;
    int m_threadIndex;
    int m_firstIndex = 0;
    int m_endIndex = 0;
};

/// A pool of workers that runs one task over the indices 0 to N - 1, on min(workers, N) threads.
/// Dynamic hand-out (the default) gives the next free index to whichever worker asks; static
/// ranges give each worker a contiguous share in ascending order.
///
/// A pool that keeps its workers is meant to live long and run many tasks: its threads start on
/// the first task and park between tasks, so a task costs a wake-up and a wait, not a thread
/// start. A pool that does not keep them ends its threads after each task (and starts new ones
/// if given another).
///
/// The pool is driven from one owner thread. The task must be safe to call concurrently with
/// different indices. An exception thrown by the task stops the hand-out of further indices and
/// is rethrown to the owner by the wait.
class OX_Multithread {
  public:
    /// Runs `task` over N indices on a temporary set of workers and returns when all are done.
    OX_Multithread(int taskCount, OX_MultithreadFunction task, void* userData);

    /// A pool that runs nothing yet. `workerCount` 0 means one worker per hardware thread.
    OX_Multithread(bool waitForCompletion, bool keepWorkers, int workerCount = 0);

    OX_Multithread(const OX_Multithread&) = delete;
    OX_Multithread& operator=(const OX_Multithread&) = delete;

    /// Stops and joins the workers; a running task is cut short at the next index.
    ~OX_Multithread();

    /// Runs `task` over N indices with the current hand-out mode; N = 0 runs nothing. A task
    /// still running from a previous call is waited for first (its exception, if any, is
    /// rethrown and the new task does not start). Returns after all indices are
    /// done when the pool waits for completion (or does not keep its workers).
    void SetTask(int taskCount, OX_MultithreadFunction task, void* userData);

    /// As above, setting the hand-out mode first (also when N is 0).
    void SetTask(int taskCount, OX_MultithreadFunction task, void* userData, bool staticRanges);

    /// Creates the workers (no thread starts): `requested`, or one per hardware thread when 0.
    void SetupThreads(int requested = 0);

    /// min(hardware workers, N), or the hardware worker count when N is 0.
    int DetermineNumberOfThreads() const;

    /// The next index of a dynamic task, or -1 when none is left. Safe from any worker.
    int GetNextIterationIndex();

    /// Gives each active worker its share and wakes it; waits and stops workers as the pool's
    /// flags say.
    void FireThreads();

    /// Returns when every active worker has finished its share (and, in a pool that keeps its
    /// workers, is about to park). Rethrows the first exception thrown by the task.
    void WaitForCompletion();

    /// Stops, joins and deletes every worker; the worker count is 0 afterwards.
    void KillThreads();

    /// Clears the task count, the next index and the completed flag. Not while a task runs.
    void Reset();

    /// The worker count for a reported hardware thread count: that count, or 8 when it is 0.
    static int WorkerCountFor(unsigned hardwareThreads);

    /// Worker k (0 to WorkerCount() - 1), for inspection.
    const OX_MultithreadPart& Worker(int k) const { return *m_workers[k]; }

    int WorkerCount() const { return static_cast<int>(m_workers.size()); }
    int ActiveParts() const { return m_activeParts; }
    int TaskCount() const { return m_taskCount; }
    bool IsCompleted() const { return m_completed; }
    bool WaitsForCompletion() const { return m_waitForCompletion; }
    bool KeepsWorkers() const { return m_keepWorkers; }
    bool UsesStaticRanges() const { return m_staticRanges; }

  private:
    friend void OX_MultithreadWorkFunction(OX_MultithreadPart* part);

    void AssignShares();
    void RunShare(OX_MultithreadPart& part);
    void RunIndex(OX_MultithreadPart& part, int index);
    void ReportFinished(OX_MultithreadPart& part);
    void WaitUntilAllFinished();
    void RethrowTaskFailure();

    int m_activeParts = 0;
    std::vector<std::unique_ptr<OX_MultithreadPart>> m_workers;
    bool m_completed = false;
    int m_taskCount = 0;
    // 64 bits: every worker takes one index past the end, which must not overflow near INT_MAX.
    std::atomic<std::int64_t> m_nextIndex{0};
    bool m_waitForCompletion;
    bool m_keepWorkers;
    bool m_staticRanges = false;
    OX_MultithreadFunction m_task = nullptr;
    void* m_userData = nullptr;

    int m_requestedWorkers = 0;
    bool m_taskInFlight = false;
    std::atomic<bool> m_taskFailed{false};
    std::mutex m_finishMutex;
    std::condition_variable m_finishCondition;
    std::atomic<int> m_finishedParts{0};
    std::exception_ptr m_failure;
};

/// Runs `task` over N indices on a temporary pool with dynamic hand-out; returns when all are done.
void OX_MultithreadTask(int taskCount, OX_MultithreadFunction task, void* userData);
