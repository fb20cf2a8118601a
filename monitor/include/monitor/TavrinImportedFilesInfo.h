// The monitor's bookkeeping of data files in the project: the queue of entities whose files wait to be
// imported, and the state of the rescan timer. Importing and the project rescan itself come with the
// project bookkeeping; until then they are seams that leave the queue as it is.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class TavrinEntityData;

class TavrinImportedFilesInfo {
  public:
    /// Appends an entity (no test for duplicates) and restarts the rescan timer. Thread-safe.
    void AddToQueue(TavrinEntityData* entity, int64_t nowSeconds);
    /// Imports the files of queued entities into the project (seam). Main thread.
    void ImportFilesFromQueue();
    /// Brings the project's data-file items in step with the paint in use (seam). Main thread.
    void UpdateProjectFiles(bool saved);
    /// Step 8 of the idle hook: rescans when due, then restarts the count. Main thread.
    void RescanWhenDue(int64_t nowSeconds);

    /// A copy of the queue (for the bookkeeping and for tests).
    std::vector<TavrinEntityData*> Queue() const;
    int32_t QueuedCount() const;
    int32_t UpdateCount() const { return m_updates; }

    std::atomic<int64_t> lastAdditionSeconds{0};
    std::atomic<bool> updated{true};

  private:
    mutable std::mutex m_queueMutex;
    std::vector<TavrinEntityData*> m_queue;
    int32_t m_queuedCount = 0;
    std::atomic<int32_t> m_updates{0};
};

/// Whether the idle hook rescans the project: more than 10 seconds after the last queued file while the
/// project was not updated since, or after more than 24 files queued since the last timer rescan.
bool RescanDue(int64_t nowSeconds, int64_t lastAdditionSeconds, bool updated, int32_t queuedCount);
