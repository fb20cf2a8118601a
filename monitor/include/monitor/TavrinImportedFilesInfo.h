// The monitor's bookkeeping of data files in the project. Every written data file becomes a footage item
// in the project folder "Daubrix Frames", so that a saved project carries its paint; a rescan of the
// whole project compares the identifiers every effect instance uses with the data-file items found,
// imports what is missing, marks the files in use as kept when the project is saved, and deletes from
// "Daubrix Frames" the items no instance uses any more.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "TavrinEntityStore.h"
#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_GeneralPlug.h"
#include "foundation/OX_Vector.h"

/// The name of the project folder that holds the data files.
inline constexpr const char* kDataFolderName = "Daubrix Frames";

/// One data-file footage item found in the project.
struct EntityFileInfo {
    uint64_t identifier;
    AEGP_ItemH item;
    TavrinEntityData* entity;
};

class TavrinImportedFilesInfo : public TavrinImportQueue {
  public:
    /// Appends an entity (no test for duplicates) and restarts the rescan timer. Thread-safe.
    void AddToQueue(TavrinEntityData* entity, int64_t nowSeconds);
    /// An entity is being deleted: it leaves the queue. Thread-safe.
    void ForgetEntity(TavrinEntityData* entity) override;
    /// Imports the written files of queued entities into the data folder. Main thread.
    void ImportFilesFromQueue();
    /// Brings the project's data-file items in step with the paint in use; `saved`: the project is being
    /// saved, so the files in use are kept. Main thread.
    void UpdateProjectFiles(bool saved);
    /// Step 8 of the idle hook: rescans when due, then restarts the count. Main thread.
    void RescanWhenDue(int64_t nowSeconds);

    /// A copy of the queue (for tests).
    std::vector<TavrinEntityData*> Queue() const;
    int32_t QueuedCount() const;
    int32_t UpdateCount() const { return m_updates; }

    std::atomic<int64_t> lastAdditionSeconds{0};
    std::atomic<bool> updated{true};

  private:
    // One update's or import's hold on the scan: on every way out, exceptions included, the scan context
    // goes; at a save whose keep marks were not all made (the walk failed or threw part-way) every file is
    // kept, since the project saved may name any of them.
    class ScanScope {
      public:
        ScanScope(TavrinImportedFilesInfo& info, bool saved);
        ~ScanScope();
        ScanScope(const ScanScope&) = delete;
        ScanScope& operator=(const ScanScope&) = delete;
        /// The walk was complete and every file in use is marked: nothing more is kept.
        void MarksMade() { m_keepEveryFile = false; }

      private:
        TavrinImportedFilesInfo& m_info;
        bool m_keepEveryFile;
    };

    // --- the scan (valid during one update or import)
    bool ScanSetup(AEGP_SuiteHandler& suites);
    void ScanProject();
    void ScanItem(AEGP_ItemH item);
    void ScanComp(AEGP_ItemH item);
    void ScanLayer(AEGP_LayerH layer);
    void ProcessEffect(AEGP_EffectRefH effect);
    void ScanFootage(AEGP_ItemH item);
    bool MatchItemCacheName(AEGP_ItemH item);
    /// True for a call of the walk that succeeded; a failed one marks the scan incomplete.
    bool Walked(PF_Err err);
    // --- the changes
    enum class Action { None, Import };
    Action HandleUID(TavrinEntityData* entity, bool saved);
    /// The found items left, which no instance uses, lying in a data folder below the root.
    std::vector<AEGP_ItemH> OrphanedItems();
    /// After an incomplete scan at a save: every file of the paint stores and of the items found is kept.
    /// Allocates nothing and never throws.
    void KeepEveryFile() noexcept;
    /// Deletes those items from the project (inside the caller's undo group).
    void RemoveOrphanedFiles(const std::vector<AEGP_ItemH>& orphans);
    bool AddFileToProject(const std::string& path);
    void AddPlaceholder(const std::string& path);
    void EnsureDataFolder();
    /// Adds the footage to the data folder; false (the footage disposed) when the host refused it.
    bool AddFootage(AEGP_FootageH footage);
    /// False for a missing file whose placeholder is in the project already.
    bool WouldChangeProject(const std::string& path) const;
    bool ImportQueued(TavrinEntityData* entity);
    bool StillQueued(TavrinEntityData* entity) const;
    void Unqueue(TavrinEntityData* entity);

    // Guards the queue and its count only; never held across a host call or a store's lock.
    mutable std::recursive_mutex m_queueMutex;
    std::vector<TavrinEntityData*> m_queue;
    int32_t m_queuedCount = 0;
    std::atomic<int32_t> m_updates{0};

    OX_Vector<uint64_t> m_effectUIDs;
    std::vector<uint64_t> m_frameUIDs;
    std::vector<uint64_t> m_fillUIDs;
    std::vector<uint64_t> m_glimmetUIDs;
    std::vector<uint64_t> m_handled;
    std::vector<EntityFileInfo> m_found;
    std::vector<TavrinEntityData*> m_toImport;
    // Paths that got a placeholder item: one per missing file, however often it is asked for.
    std::set<std::string> m_placeholders;

    AEGP_SuiteHandler* m_suites = nullptr;
    AEGP_ProjectH m_project = nullptr;
    AEGP_ItemH m_dataFolder = nullptr;
    AEGP_ItemH m_root = nullptr;
    bool m_folderOnly = false;
    // A call of this scan's walk failed: a branch of the project, and what its instances use, was missed.
    bool m_scanIncomplete = false;
};

/// Whether the idle hook rescans the project: more than 10 seconds after the last queued file while the
/// project was not updated since, or after more than 24 files queued since the last timer rescan.
bool RescanDue(int64_t nowSeconds, int64_t lastAdditionSeconds, bool updated, int32_t queuedCount);
