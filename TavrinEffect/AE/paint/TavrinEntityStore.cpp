#include "TavrinEntityStore.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "DataFileIO.h"
#include "TavrinSuiteHandler.h"
#include "foundation/OXLD_Utilities.h"

uint64_t GetUIDFromFilePath(const char* path) {
    if (path == nullptr) return 0;
    const std::string_view text(path);
    const size_t dot = text.rfind('.');
    if (dot == std::string_view::npos) return 0;
    // Windows paths reach here too (reopened projects, imported files): "\\" separates as "/" does.
    const size_t separator = text.find_last_of("/\\_", dot);
    const size_t start = separator == std::string_view::npos ? 0 : separator + 1;
    uint64_t uid = 0;
    for (size_t i = start; i < dot && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = uint64_t(text[i] - '0');
        if (uid > (std::numeric_limits<uint64_t>::max() - digit) / 10) return 0;
        uid = uid * 10 + digit;
    }
    return uid;
}

TavrinEntityStore::TavrinEntityStore(SPBasicSuite* basic, TavrinImportQueue* bookkeeping)
    : m_bookkeeping(bookkeeping), m_basic(basic) {}

TavrinEntityStore::~TavrinEntityStore() = default;

TavrinEntityData* TavrinEntityStore::_NewItem() {
    return nullptr;
}

void TavrinEntityStore::_DeleteItem(void*) {}

bool TavrinEntityStore::_Add(TavrinEntityData* entity) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tested again here: two lookups of one identifier may race to list it.
    if (FindLocked(entity->identifier) != nullptr) return false;
    m_entities.push_back(entity);
    return true;
}

void TavrinEntityStore::_NotifyOfUsage(TavrinEntityData*) {}

TavrinEntityData* TavrinEntityStore::FindLocked(uint64_t uid) const {
    for (TavrinEntityData* entity : m_entities) {
        if (entity->identifier == uid) return entity;
    }
    return nullptr;
}

TavrinEntityData* TavrinEntityStore::FindInStoreByUID(uint64_t uid) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return FindLocked(uid);
}

std::vector<TavrinEntityData*> TavrinEntityStore::Entities() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entities;
}

void TavrinEntityStore::KeepEveryFile() noexcept {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (TavrinEntityData* entity : m_entities) entity->keepFile = 1;
}

void TavrinEntityStore::_DeleteOthersFromStore(TavrinEntityData* keep) {
    if (keep == nullptr) return;
    for (TavrinEntityData* entity : Entities()) {
        if (entity == keep || entity->transient) continue;
        entity->Purge();
        // Paint still in memory after the purge is held by a reader or has no file that holds it:
        // deleting it would free what a reader reads or lose the paint. It stays listed.
        if (entity->useCount > 0 || entity->loaded) continue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_entities.erase(std::remove(m_entities.begin(), m_entities.end(), entity), m_entities.end());
        }
        _DeleteItem(entity);
    }
}

TavrinEntityData* TavrinEntityStore::ReportFileImported(const char* path) {
    const uint64_t uid = GetUIDFromFilePath(path);
    if (TavrinEntityData* listed = FindInStoreByUID(uid)) {
        listed->SetFilePath(path);
        listed->imported = 1;
        return listed;
    }
    TavrinEntityData* entity = _NewItem();
    if (entity == nullptr) return nullptr;
    entity->identifier = uid;
    entity->owner = this;
    entity->keepFile = 1;
    entity->SetFilePath(path);
    entity->imported = 1;
    if (_Add(entity)) return entity;
    // Listed meanwhile by another thread: report that one.
    _DeleteItem(entity);
    return ReportFileImported(path);
}

void TavrinEntityStore::DeleteUnkeptFiles() {
    for (TavrinEntityData* entity : Entities()) {
        // A write still running would put the file back after it was deleted.
        entity->WaitForStorage();
        const std::string path = entity->FilePath();
        // Only a file that holds the entity's paint is its own: after a failed write the file at its name
        // (if any) is another session's, and a project saved there may name it.
        if (!entity->keepFile && entity->stored && !path.empty()) tavrin::DataFileRemove(path);
    }
}

// --- effect side

TavrinEntityData* TavrinEntityStore::NewItem() {
    void* made = nullptr;
    WithTavrinSuite(m_basic, [&](const AEGP_TavrinSuite1& suite) { suite.CreateNewEntity(this, &made); });
    auto* entity = static_cast<TavrinEntityData*>(made);
    if (entity == nullptr) return nullptr;
    while (FindInStoreByUID(entity->identifier) != nullptr) entity->identifier = OX_GenerateUID64();
    return entity;
}

void TavrinEntityStore::DeleteItem(void* entity) {
    WithTavrinSuite(m_basic, [&](const AEGP_TavrinSuite1& suite) { suite.DisposeEntity(this, entity); });
}

void TavrinEntityStore::DeleteOthersFromStore(TavrinEntityData* keep) {
    WithTavrinSuite(m_basic,
                    [&](const AEGP_TavrinSuite1& suite) { suite.DeleteOthersFromStore(this, keep); });
}

void TavrinEntityStore::Add(TavrinEntityData* entity) {
    if (entity == nullptr || FindInStoreByUID(entity->identifier) != nullptr) return;
    entity->owner = this;
    entity->basicSuite = m_basic;
    WithTavrinSuite(m_basic, [&](const AEGP_TavrinSuite1& suite) { suite.AddItemToStore(entity); });
}

void TavrinEntityStore::NotifyOfUsage(TavrinEntityData* entity) {
    WithTavrinSuite(m_basic, [&](const AEGP_TavrinSuite1& suite) { suite.NotifyOfEntityUsage(entity); });
}

TavrinEntityData* TavrinEntityStore::FindByUID(uint64_t uid) {
    if (uid == 0) return nullptr;
    TavrinEntityData* entity = FindInStoreByUID(uid);
    if (entity == nullptr) return ReadUnlisted(uid);
    if (entity->transient) return entity;
    entity->WaitForStorage();
    entity->Fetch();
    // Not loaded yet not missing: a purge on another thread dropped the payload just after this fetch
    // read it. The entity is there; a reader's hold fetches it again under its lock.
    if (entity->loaded || !entity->missing) return entity;
    return nullptr;
}

TavrinEntityData* TavrinEntityStore::ReadUnlisted(uint64_t uid) {
    TavrinEntityData* entity = NewItem();
    if (entity == nullptr) return nullptr;
    entity->identifier = uid;
    entity->loaded = 0;
    entity->owner = this;
    entity->Fetch();
    if (!entity->loaded) {
        DeleteItem(entity);
        return nullptr;
    }
    Add(entity);
    TavrinEntityData* listed = FindInStoreByUID(uid);
    if (listed == entity) return entity;
    // Another lookup listed the identifier while this one read the file: keep the listed entity.
    DeleteItem(entity);
    return listed != nullptr ? FindByUID(uid) : nullptr;
}

// --- RAM supervision

void TavrinStoreRamSupervised::_NotifyOfUsage(TavrinEntityData* entity) {
    if (entity == nullptr || entity->transient) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    ForgetUsageLocked(entity);
    m_lru.push_back(entity);
    // The newest entry always stays; the first entity in use ends the sweep.
    while (m_lru.size() >= 2 && m_lru.front()->useCount == 0) {
        TavrinEntityData* oldest = m_lru.front();
        m_lru.erase(m_lru.begin());
        oldest->Purge();
    }
}

void TavrinStoreRamSupervised::ForgetUsageLocked(TavrinEntityData* entity) {
    m_lru.erase(std::remove(m_lru.begin(), m_lru.end(), entity), m_lru.end());
}

std::vector<TavrinEntityData*> TavrinStoreRamSupervised::UsageOrder() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lru;
}
