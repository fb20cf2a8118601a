// The pool's set-up cost per pass: a stroke's rasterization cycle runs every millisecond, so a
// pass must not pay for starting and joining threads. Each pass runs a near-empty task over one
// index per worker (and over 64 lines), so the figures are the pool's own overhead.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/OX_Multithread.h"

namespace {

std::atomic<int> g_sink{0};

void TouchIndex(void*, int, int index, int) {
    g_sink.fetch_add(index, std::memory_order_relaxed);
}

int Workers() {
    return OX_Multithread::WorkerCountFor(std::thread::hardware_concurrency());
}

int TaskCount(const benchmark::State& state) {
    return state.range(0) == 0 ? Workers() : static_cast<int>(state.range(0));
}

// A pool kept for the whole stroke: threads start once, each pass wakes and waits for them.
void BM_PassOnKeptPool(benchmark::State& state) {
    OX_Multithread pool(true, true);
    const int count = TaskCount(state);
    pool.SetTask(count, TouchIndex, nullptr);
    for (auto _ : state) {
        pool.SetTask(count, TouchIndex, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}

// A waiting, keeping pool made and destroyed for each pass.
void BM_PassOnPoolMadePerPass(benchmark::State& state) {
    const int count = TaskCount(state);
    for (auto _ : state) {
        OX_Multithread pool(true, true);
        pool.SetTask(count, TouchIndex, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}

// The temporary pool of `OX_MultithreadTask`.
void BM_PassOnTemporaryPool(benchmark::State& state) {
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

// Keeps each run's real time per pass so the comparison can be printed after the table.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    RecordingReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            m_nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double Nanoseconds(const std::string& name) const {
        const auto found = m_nanoseconds.find(name);
        return found == m_nanoseconds.end() ? 0.0 : found->second;
    }

  private:
    std::map<std::string, double> m_nanoseconds;
};

constexpr std::pair<const char*, const char*> kPeers[] = {
    {"BM_PassOnPoolMadePerPass", "pool-made-per-pass"},
    {"BM_PassOnTemporaryPool", "temporary-pool"},
};

// Our throughput over the peer's: above 1 means a kept pool runs passes faster.
void PrintRatios(const RecordingReporter& reporter) {
    for (const char* arg : {"0", "64"}) {
        const double kept = reporter.Nanoseconds(std::string("BM_PassOnKeptPool/") + arg + "/real_time");
        for (const auto& [peer, label] : kPeers) {
            const double other = reporter.Nanoseconds(std::string(peer) + "/" + arg + "/real_time");
            if (kept > 0 && other > 0) {
                std::printf("ratio pool-pass/%s kept-pool %s %.2f\n", arg, label, other / kept);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
