// Holding the frame paint or fill of the frame being rendered: a shared hold on the entity's access mutex
// (so that a purge cannot free its samples) and one unit of its use count, from the fetch until the lock
// ends. Ending the last hold stores an entity that was never stored. Not copyable; one thread.
#pragma once

#include <string_view>

#include "TavrinEntityData.h"

template <class Entity>
class TavrinPaintEntityScopedReadLock {
  public:
    TavrinPaintEntityScopedReadLock() = default;
    ~TavrinPaintEntityScopedReadLock() { Release(); }
    TavrinPaintEntityScopedReadLock(const TavrinPaintEntityScopedReadLock&) = delete;
    TavrinPaintEntityScopedReadLock& operator=(const TavrinPaintEntityScopedReadLock&) = delete;

    /// Takes the entity (may be null): its access mutex shared, a use, then under its use mutex the cache
    /// folder (when not empty) and a fetch. Returns the entity. Releases an entity held before.
    Entity* Hold(Entity* entity, std::string_view cacheFolder) {
        Release();
        if (entity == nullptr) return nullptr;
        entity->accessMutex.lock_shared();
        m_entity = entity;
        // The use is counted before the use mutex is taken: counting tells the store, whose sweep takes
        // use mutexes under the store's own lock.
        entity->SetUse(true);
        std::lock_guard<std::mutex> use(entity->useMutex);
        if (!cacheFolder.empty() && cacheFolder.size() < sizeof(entity->cacheData.path)) {
            cacheFolder.copy(entity->cacheData.path, cacheFolder.size());
            entity->cacheData.path[cacheFolder.size()] = '\0';
        }
        entity->Fetch();
        return entity;
    }
    Entity* Get() const { return m_entity; }

    /// Gives the entity back: drops the use and, when that was the last one, stores it unless a store was
    /// made or asked for; then releases. Paint that another user still holds (a stroke being merged into
    /// it) is left for that user to store. The use is dropped outside the use mutex: glimmet paint takes
    /// that mutex itself to count.
    void Release() {
        if (m_entity == nullptr) return;
        m_entity->SetUse(false);
        {
            std::lock_guard<std::mutex> use(m_entity->useMutex);
            if (m_entity->useCount == 0 && !m_entity->stored && !m_entity->storeRequested) m_entity->Store();
        }
        m_entity->accessMutex.unlock_shared();
        m_entity = nullptr;
    }

  private:
    Entity* m_entity = nullptr;
};
