// The pool's set-up cost per pass: a stroke's rasterization cycle runs every millisecond, so a
// pass must not pay for starting and joining threads. Each pass runs a near-empty task over one
// index per worker (and over 64 lines), so the figures are the pool's own overhead.
#include "foundation/OX_Multithread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<int> g_sink{0};

void TouchIndex(void*, int, int index, int)
{
    g_sink.fetch_add(index, std::memory_order_relaxed);
}

int Workers()
{
    return OX_Multithread::WorkerCountFor(std::thread::hardware_concurrency());
}

int TaskCount(const benchmark::State& state)
{
    return state.range(0) == 0 ? Workers() : static_cast<int>(state.range(0));
}

// A pool kept for the whole stroke: threads start once, each pass wakes and waits for them.
void BM_PassOnKeptPool(benchmark::State& state)
{
    OX_Multithread pool(true, true);
    const int count = TaskCount(state);
    pool.SetTask(count, TouchIndex, nullptr);
    for (auto _ : state) {
        pool.SetTask(count, TouchIndex, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}

// A waiting, keeping pool made and destroyed for each pass.
void BM_PassOnPoolMadePerPass(benchmark::State& state)
{
    const int count = TaskCount(state);
    for (auto _ : state) {
        OX_Multithread pool(true, true);
        pool.SetTask(count, TouchIndex, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}

// The temporary pool of `OX_MultithreadTask`.
void BM_PassOnTemporaryPool(benchmark::State& state)
{
    const int count = TaskCount(state);
    for (auto _ : state) {
        OX_MultithreadTask(count, TouchIndex, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}

// Arg 0: one index per worker; 64: a stamp of 64 lines.
BENCHMARK(BM_PassOnKeptPool)->Arg(0)->Arg(64)->UseRealTime();
BENCHMARK(BM_PassOnPoolMadePerPass)->Arg(0)->Arg(64)->UseRealTime();
BENCHMARK(BM_PassOnTemporaryPool)->Arg(0)->Arg(64)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
