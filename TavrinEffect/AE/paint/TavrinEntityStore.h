// Entity stores: the list of all entities of one kind that the host session knows. The monitor makes one
// store per kind at start-up; every effect instance and import plug-in works on those four. A store finds
// an entity by identifier (reading its data file when needed), makes entities whose identifiers do not
// collide and, for frame paint, fills and brushes, drops the payloads that nobody uses, oldest first.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "TavrinEntityData.h"
#include "ae/SPBasic.h"

/// The monitor's queue of entities whose files wait to be imported: a store tells it before it deletes an
/// entity, so that the queue never holds a deleted entity.
class TavrinImportQueue {
  public:
    virtual void ForgetEntity(TavrinEntityData* entity) = 0;

  protected:
    ~TavrinImportQueue() = default;
};

class TavrinEntityStore {
  public:
    /// `bookkeeping` is the monitor's record of imported files (may be null); the store keeps it.
    TavrinEntityStore(SPBasicSuite* basic, TavrinImportQueue* bookkeeping);
    virtual ~TavrinEntityStore();
    TavrinEntityStore(const TavrinEntityStore&) = delete;
    TavrinEntityStore& operator=(const TavrinEntityStore&) = delete;

    // --- monitor side, in slot order
    /// A new entity of the store's kind, not yet listed (the base makes none).
    virtual TavrinEntityData* _NewItem();
    /// Destroys an entity of the store's kind; null is ignored (the base does nothing).
    virtual void _DeleteItem(void* entity);
    /// Lists the entity unless its identifier is listed already; true when it was listed.
    virtual bool _Add(TavrinEntityData* entity);
    /// A usage notice; the base does nothing.
    virtual void _NotifyOfUsage(TavrinEntityData* entity);

    /// The listed entity with the identifier, or null; never reads a file. Thread-safe.
    TavrinEntityData* FindInStoreByUID(uint64_t uid) const;
    /// Purges, unlists and deletes every listed entity but `keep` (null does nothing), except those that
    /// stay in memory: gallery brushes, entities in use or held by a reader, and paint whose file could
    /// not be written.
    void _DeleteOthersFromStore(TavrinEntityData* keep);
    /// A data file of this kind entered the project: the entity of the identifier in its name (made and
    /// listed with the keep-file flag when unknown) takes the path and the imported flag.
    TavrinEntityData* ReportFileImported(const char* path);

    // --- effect side (through the shared suite; nothing happens without the monitor)
    TavrinEntityData* NewItem();
    void DeleteItem(void* entity);
    void DeleteOthersFromStore(TavrinEntityData* keep);
    void Add(TavrinEntityData* entity);
    void NotifyOfUsage(TavrinEntityData* entity);
    /// The entity of the identifier with its data in memory, read from its file when needed; null for 0,
    /// for a file that is missing or damaged, and without the monitor. Thread-safe; a purge on another
    /// thread may drop the data again at once, so readers take the entity's hold (which fetches it under
    /// the entity's lock) before they read.
    TavrinEntityData* FindByUID(uint64_t uid);

    SPBasicSuite* BasicSuite() const { return m_basic; }
    void SetBasicSuite(SPBasicSuite* basic) { m_basic = basic; }
    TavrinImportQueue* Bookkeeping() const { return m_bookkeeping; }
    /// A copy of the list, in the order entities were added.
    std::vector<TavrinEntityData*> Entities() const;
    /// Sets the keep-file flag of every listed entity, so that no file of theirs is deleted at the end.
    /// Allocates nothing and never throws: it runs where memory may have run out. Thread-safe.
    void KeepEveryFile() noexcept;

  protected:
    /// Deletes the data files of listed entities whose keep-file flag is clear and whose file holds their
    /// paint (written or read by them; not after a failed write), failures ignored.
    void DeleteUnkeptFiles();
    /// Forgets an entity about to be deleted from the usage bookkeeping (the base keeps none).
    virtual void ForgetUsageLocked(TavrinEntityData*) {}
    /// Takes an entity about to be deleted out of the monitor's import queue.
    void ForgetQueued(TavrinEntityData* entity) const {
        if (m_bookkeeping != nullptr) m_bookkeeping->ForgetEntity(entity);
    }
    /// Unlists every entity and hands each to `destroy` (store teardown).
    template <class Destroy>
    void DestroyAll(Destroy&& destroy) {
        DeleteUnkeptFiles();
        std::vector<TavrinEntityData*> entities;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            entities.swap(m_entities);
            for (TavrinEntityData* entity : entities) ForgetUsageLocked(entity);
        }
        for (TavrinEntityData* entity : entities) {
            ForgetQueued(entity);
            destroy(entity);
        }
    }

    mutable std::mutex m_mutex;
    std::vector<TavrinEntityData*> m_entities;

  private:
    TavrinEntityData* FindLocked(uint64_t uid) const;
    TavrinEntityData* ReadUnlisted(uint64_t uid);

    TavrinImportQueue* m_bookkeeping;
    SPBasicSuite* m_basic;
};

/// Frame, fill and brush stores: each usage notice purges the unused entities from the oldest end.
class TavrinStoreRamSupervised : public TavrinEntityStore {
  public:
    using TavrinEntityStore::TavrinEntityStore;
    void _NotifyOfUsage(TavrinEntityData* entity) override;
    /// A copy of the least-recently-used list, oldest first.
    std::vector<TavrinEntityData*> UsageOrder() const;

  protected:
    void ForgetUsageLocked(TavrinEntityData* entity) override;

  private:
    std::vector<TavrinEntityData*> m_lru;
};

/// A store of one kind of entity over one of the two store bases.
template <class Entity, class Base>
class TavrinKindStore : public Base {
  public:
    using Base::Base;
    /// Deletes the unkept data files, then the entities (the host is shutting down).
    ~TavrinKindStore() override {
        this->DestroyAll([](TavrinEntityData* entity) { delete static_cast<Entity*>(entity); });
    }
    TavrinEntityData* _NewItem() override { return new Entity(this->BasicSuite()); }
    void _DeleteItem(void* entity) override {
        if (entity == nullptr) return;
        {
            std::lock_guard<std::mutex> lock(this->m_mutex);
            this->ForgetUsageLocked(static_cast<TavrinEntityData*>(entity));
        }
        this->ForgetQueued(static_cast<TavrinEntityData*>(entity));
        delete static_cast<Entity*>(static_cast<TavrinEntityData*>(entity));
    }
};

class TavrinFrameStore : public TavrinKindStore<TavrinFramePaintData, TavrinStoreRamSupervised> {
    using TavrinKindStore::TavrinKindStore;
};
class TavrinFillStore : public TavrinKindStore<TavrinFillPaintData, TavrinStoreRamSupervised> {
    using TavrinKindStore::TavrinKindStore;
};
class TavrinGlimmetStore : public TavrinKindStore<TavrinGlimmetPaintData, TavrinEntityStore> {
    using TavrinKindStore::TavrinKindStore;
};
class TavrinBrushStore : public TavrinKindStore<TavrinBrushData, TavrinStoreRamSupervised> {
    using TavrinKindStore::TavrinKindStore;
};

/// The identifier that a data-file path names: the digits between the last '/', '\\' or '_' before the last
/// '.' and that '.'; 0 for a path without '.' or without digits there.
uint64_t GetUIDFromFilePath(const char* path);
