#include "monitor/TavrinImportedFilesInfo.h"

namespace {

constexpr int64_t kRescanQuietSeconds = 10;
constexpr int32_t kRescanQueuedFiles = 24;

}  // namespace

bool RescanDue(int64_t nowSeconds, int64_t lastAdditionSeconds, bool updated, int32_t queuedCount) {
    return (nowSeconds - lastAdditionSeconds > kRescanQuietSeconds && !updated) ||
           queuedCount > kRescanQueuedFiles;
}

void TavrinImportedFilesInfo::AddToQueue(TavrinEntityData* entity, int64_t nowSeconds) {
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        ++m_queuedCount;
        m_queue.push_back(entity);
    }
    lastAdditionSeconds = nowSeconds;
    updated = false;
}

void TavrinImportedFilesInfo::ImportFilesFromQueue() {
    std::lock_guard<std::mutex> lock(m_queueMutex);
}

void TavrinImportedFilesInfo::UpdateProjectFiles(bool) {
    ++m_updates;
}

void TavrinImportedFilesInfo::RescanWhenDue(int64_t nowSeconds) {
    if (!RescanDue(nowSeconds, lastAdditionSeconds, updated, QueuedCount())) return;
    updated = true;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queuedCount = 0;
    }
    UpdateProjectFiles(false);
}

std::vector<TavrinEntityData*> TavrinImportedFilesInfo::Queue() const {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_queue;
}

int32_t TavrinImportedFilesInfo::QueuedCount() const {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_queuedCount;
}
