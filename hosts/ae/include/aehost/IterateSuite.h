// The host's "AEGP Iterate Suite" on a real thread pool, and the abort check of in_data->inter.
// Rules of the host: the calling thread always takes part as thread index 0 and runs iteration 0 itself,
// while pool workers (indexes 1 to threads - 1) start on iterations 1 and on at the same time; the first
// error a call returns stops the hand-out of further iterations (those already begun finish) and is what
// the iteration returns. A call made from inside an iteration runs its iterations in order on that thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ae/AEGP_RenderSuites.h"
#include "aehost/SuiteRegistry.h"

namespace aehost {

class IterateSuite {
  public:
    /// Registers the suite; threads defaults to the hardware thread count.
    explicit IterateSuite(SuiteRegistry& registry, int threads = 0);
    ~IterateSuite();
    IterateSuite(const IterateSuite&) = delete;
    IterateSuite& operator=(const IterateSuite&) = delete;

    /// The number of threads an iteration uses, the caller included (at least 1). Not during an iteration.
    void SetThreadCount(int threads);
    int ThreadCount() const { return m_threads; }
    /// Runs every iteration on the calling thread, in index order, while reporting the same thread count
    /// (a host may run fewer threads than it reports): a fixed order for tests of what a pass leaves.
    void SetInOrder(bool inOrder) { m_inOrder = inOrder; }
    /// Iterations started since construction (for tests).
    long Iterations() const { return m_iterations.load(); }
    /// The n-th iteration call from now (1 = the next) returns err without running an item, as a host
    /// that fails the call; 0 turns this off.
    void FailNthIteration(long n, PF_Err err);

  private:
    struct Job {
        AEGP_IterateFunc fn = nullptr;
        void* refcon = nullptr;
        A_long count = 0;
        std::atomic<A_long> next{0};
        std::atomic<PF_Err> firstError{PF_Err_NONE};
    };
    friend struct IterateSuiteFunctions;

    PF_Err Iterate(A_long count, void* refcon, AEGP_IterateFunc fn);
    void StartWorkers();
    void StopWorkers();
    void WorkerLoop(int threadIndex, long seenGeneration);
    static void RunOne(Job& job, int threadIndex, A_long i);
    static void RunItems(Job& job, int threadIndex);
    static void RunCallersItems(Job& job);

    AEGP_IterateSuite1 m_suite{};
    int m_threads = 1;
    std::atomic<long> m_iterations{0};
    std::atomic<long> m_failAt{0};  // the call number that fails, 0 for none
    std::atomic<PF_Err> m_failError{PF_Err_NONE};
    std::mutex m_callMutex;  // one pool job at a time
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::thread> m_workers;
    Job* m_job = nullptr;
    long m_generation = 0;
    int m_busyWorkers = 0;
    bool m_stop = false;
    std::atomic<bool> m_inOrder{false};
};

/// The abort check the host hands the effect in in_data->inter.abort and .progress.
class AbortSwitch {
  public:
    AbortSwitch();
    ~AbortSwitch();
    AbortSwitch(const AbortSwitch&) = delete;
    AbortSwitch& operator=(const AbortSwitch&) = delete;

    /// The k-th poll from now (1 = the next) and every later one report an abort; 0 turns it off.
    void FireOnPoll(long k);
    /// Polls since construction.
    long Polls() const { return m_polls.load(); }
    /// The abort and progress callbacks of in_data->inter (the other members null).
    PF_InteractCallbacks Callbacks() const;

  private:
    static PF_Err Abort(PF_ProgPtr effect_ref);
    static PF_Err Progress(PF_ProgPtr effect_ref, A_long current, A_long total);
    PF_Err Poll();

    std::atomic<long> m_polls{0};
    std::atomic<long> m_fireAt{0};
};

}  // namespace aehost
