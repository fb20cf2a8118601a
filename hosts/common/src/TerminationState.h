// What the platform bodies of the termination handling share: the lock that writes hold, the cleanups.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "hostending/Termination.h"

namespace hostending {

struct TerminationState {
    std::recursive_mutex quiet;        ///< held by each DeferTermination; the ending takes it and keeps it
    std::atomic<bool> ending = false;  ///< a signal came: no new stretch starts
    std::mutex registry;
    std::map<int, std::function<void()>> cleanups;
    int nextId = 0;
    /// Runs every registered cleanup, oldest first.
    void RunCleanups();
};

TerminationState& State();

}  // namespace hostending
