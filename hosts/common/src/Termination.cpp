#include <chrono>
#include <map>
#include <thread>
#include <utility>

#include "TerminationState.h"

namespace hostending {

TerminationState& State() {
    static TerminationState state;
    return state;
}

void TerminationState::RunCleanups() {
    std::map<int, std::function<void()>> cleanups;
    {
        std::lock_guard<std::mutex> lock(registry);
        cleanups = this->cleanups;
    }
    for (auto& [id, cleanup] : cleanups) cleanup();
}

namespace {
// How deep this thread is in stretches: an inner one goes on, or the ending would wait for it forever.
thread_local int t_deferring = 0;
}  // namespace

DeferTermination::DeferTermination() {
    // After the signal no new write starts: this thread waits for the end, which cannot be far.
    while (t_deferring == 0 && State().ending) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    State().quiet.lock();
    ++t_deferring;
}

DeferTermination::~DeferTermination() {
    --t_deferring;
    State().quiet.unlock();
}

TerminationCleanup::TerminationCleanup(std::function<void()> cleanup) {
    TerminationState& state = State();
    std::lock_guard<std::mutex> lock(state.registry);
    m_id = state.nextId++;
    state.cleanups.emplace(m_id, std::move(cleanup));
}

TerminationCleanup::~TerminationCleanup() {
    TerminationState& state = State();
    std::lock_guard<std::mutex> lock(state.registry);
    state.cleanups.erase(m_id);
}

}  // namespace hostending
