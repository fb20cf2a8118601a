#include "monitor/TavrinImportedFilesInfo.h"

#include <algorithm>
#include <cstdio>

#include "TavrinInstanceUIDs.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "foundation/OXLD_TextEncoding.h"
#include "foundation/OX_FileOpen.h"
#include "monitor/TavrinMonitor.h"

namespace {

constexpr int64_t kRescanQuietSeconds = 10;
constexpr int32_t kRescanQueuedFiles = 24;
constexpr char kEffectMatchName[] = "Daubrix";
constexpr char kUndoGroupName[] = "";
// Placeholders stand for every kind with the frame-paint code and a PAL frame.
constexpr A_long kPlaceholderWidth = 720;
constexpr A_long kPlaceholderHeight = 576;
constexpr A_Time kPlaceholderDuration{0, 1};
#ifdef _WIN32
constexpr AEGP_Platform kPathPlatform = AEGP_Platform_WIN;
#else
constexpr AEGP_Platform kPathPlatform = AEGP_Platform_MAC;
#endif

bool Contains(const std::vector<uint64_t>& list, uint64_t uid) {
    return std::find(list.begin(), list.end(), uid) != list.end();
}

// Appends the non-zero identifiers of `scratch` not yet in `list`.
void Merge(const OX_Vector<uint64_t>& scratch, std::vector<uint64_t>& list) {
    for (uint64_t uid : scratch) {
        if (uid != 0 && !Contains(list, uid)) list.push_back(uid);
    }
}

bool IsDataFileSignature(AEGP_FootageSignature signature) {
    if (signature == AEGP_FootageSignature_NONE) return true;
    for (const tavrin::TavrinEntityKindInfo& kind : tavrin::TavrinEntityKinds()) {
        if (signature == static_cast<AEGP_FootageSignature>(kind.fileTypeCode)) return true;
    }
    return false;
}

bool FileOpens(const std::string& path) {
    FILE* file = fopenUTF(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

}  // namespace

bool RescanDue(int64_t nowSeconds, int64_t lastAdditionSeconds, bool updated, int32_t queuedCount) {
    return (nowSeconds - lastAdditionSeconds > kRescanQuietSeconds && !updated) ||
           queuedCount > kRescanQueuedFiles;
}

// --- the queue

void TavrinImportedFilesInfo::AddToQueue(TavrinEntityData* entity, int64_t nowSeconds) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_queueMutex);
        ++m_queuedCount;
        m_queue.push_back(entity);
    }
    lastAdditionSeconds = nowSeconds;
    updated = false;
}

void TavrinImportedFilesInfo::ForgetEntity(TavrinEntityData* entity) {
    std::lock_guard<std::recursive_mutex> lock(m_queueMutex);
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), entity), m_queue.end());
}

std::vector<TavrinEntityData*> TavrinImportedFilesInfo::Queue() const {
    std::lock_guard<std::recursive_mutex> lock(m_queueMutex);
    return m_queue;
}

int32_t TavrinImportedFilesInfo::QueuedCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_queueMutex);
    return m_queuedCount;
}

void TavrinImportedFilesInfo::RescanWhenDue(int64_t nowSeconds) {
    if (!RescanDue(nowSeconds, lastAdditionSeconds, updated, QueuedCount())) return;
    updated = true;
    {
        std::lock_guard<std::recursive_mutex> lock(m_queueMutex);
        m_queuedCount = 0;
    }
    UpdateProjectFiles(false);
}

// True when the entity leaves the queue: its file is in the project (imported now, or already reported
// by an import module), or stands there as a placeholder.
bool TavrinImportedFilesInfo::ImportQueued(TavrinEntityData* entity) {
    // A file still being written is left for a later call; so is one whose write failed.
    if (!entity->stored) return false;
    if (entity->imported) return true;
    const std::string path = entity->GetSelfFilePath();
    if (AddFileToProject(path)) {
        entity->PostScheduledImportOperation();
        return true;
    }
    // The import module reported the file while the host read it; the project did not take it after all.
    entity->imported = 0;
    return m_placeholders.count(path) != 0;
}

bool TavrinImportedFilesInfo::StillQueued(TavrinEntityData* entity) const {
    std::lock_guard<std::recursive_mutex> lock(m_queueMutex);
    return std::find(m_queue.begin(), m_queue.end(), entity) != m_queue.end();
}

void TavrinImportedFilesInfo::Unqueue(TavrinEntityData* entity) {
    std::lock_guard<std::recursive_mutex> lock(m_queueMutex);
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), entity), m_queue.end());
}

// The queue mutex is held only to read and change the queue, never across the host's import: the import
// reaches the stores (the import modules report the file), while a store's sweep queues the entities it
// writes; holding both in turn would deadlock the two.
void TavrinImportedFilesInfo::ImportFilesFromQueue() {
    const std::vector<TavrinEntityData*> batch = Queue();
    if (batch.empty()) return;
    AEGP_SuiteHandler suites(TavrinMonitor().sP);
    ScanScope scope(*this, false);
    if (!ScanSetup(suites)) return;
    m_folderOnly = true;
    ScanProject();
    const bool anyReady = std::any_of(batch.begin(), batch.end(), [this](TavrinEntityData* entity) {
        return entity->stored && !entity->imported && WouldChangeProject(entity->GetSelfFilePath());
    });
    // The undo group opens only when something will change in the project.
    if (anyReady) suites.Get<AEGP_UtilitySuite6>().AEGP_StartUndoGroup(kUndoGroupName);
    for (TavrinEntityData* entity : batch) {
        // An entity deleted since the batch was taken has left the queue.
        if (StillQueued(entity) && ImportQueued(entity)) Unqueue(entity);
    }
    if (anyReady) suites.Get<AEGP_UtilitySuite6>().AEGP_EndUndoGroup();
}

// --- the full update

TavrinImportedFilesInfo::ScanScope::ScanScope(TavrinImportedFilesInfo& info, bool saved)
    : m_info(info), m_keepEveryFile(saved) {}

TavrinImportedFilesInfo::ScanScope::~ScanScope() {
    if (m_keepEveryFile) m_info.KeepEveryFile();
    m_info.m_suites = nullptr;
}

void TavrinImportedFilesInfo::UpdateProjectFiles(bool saved) {
    ++m_updates;
    // Without a host there is no project to update.
    if (TavrinMonitor().sP == nullptr) return;
    AEGP_SuiteHandler suites(TavrinMonitor().sP);
    // Made before anything can fail: a save keeps every file unless this update marks the files in use.
    ScanScope scope(*this, saved);
    if (!ScanSetup(suites)) return;
    ScanProject();
    m_toImport.clear();
    const std::pair<const std::vector<uint64_t>*, int32_t> lists[] = {
        {&m_frameUIDs, tavrin::kTavrinFramePaint},
        {&m_fillUIDs, tavrin::kTavrinFillPaint},
        {&m_glimmetUIDs, tavrin::kTavrinGlimmetPaint}};
    for (const auto& [uids, kind] : lists) {
        TavrinEntityStore* store = StoreOfKind(kind);
        for (uint64_t uid : *uids) {
            TavrinEntityData* entity = store != nullptr ? store->FindInStoreByUID(uid) : nullptr;
            if (HandleUID(entity, saved) == Action::Import) m_toImport.push_back(entity);
        }
    }
    // After an incomplete walk some instance's identifiers may be missing from the lists: any item left
    // may hold its paint, and any paint may be named by the project saved. No item is deleted, and the
    // scope keeps every file at a save.
    if (m_scanIncomplete) return;
    scope.MarksMade();
    const std::vector<AEGP_ItemH> orphans = OrphanedItems();
    if (!m_toImport.empty() || !orphans.empty()) {
        const AEGP_UtilitySuite6& utility = suites.Get<AEGP_UtilitySuite6>();
        utility.AEGP_StartUndoGroup(kUndoGroupName);
        for (TavrinEntityData* entity : m_toImport) AddFileToProject(entity->GetSelfFilePath());
        RemoveOrphanedFiles(orphans);
        utility.AEGP_EndUndoGroup();
    }
}

TavrinImportedFilesInfo::Action TavrinImportedFilesInfo::HandleUID(TavrinEntityData* entity, bool saved) {
    if (entity == nullptr) return Action::None;
    const uint64_t uid = entity->identifier;
    const auto found = std::find_if(m_found.begin(), m_found.end(),
                                    [uid](const EntityFileInfo& info) { return info.identifier == uid; });
    // A saved project refers to the file of every entity in use, whether or not its item exists yet:
    // without the flag its file would be deleted at quit and the last strokes lost.
    if (saved) entity->keepFile = 1;
    if (found != m_found.end()) {
        m_found.erase(found);
        if (!Contains(m_handled, uid)) m_handled.push_back(uid);
        return Action::None;
    }
    if (Contains(m_handled, uid)) return Action::None;
    m_handled.push_back(uid);
    // After an incomplete walk its item may be one the walk missed: importing it would add it twice.
    if (m_scanIncomplete) return Action::None;
    // Not in the project (never imported, or its item or folder was deleted since): imported again when
    // its file is written or came from the project. A file still being written is imported from the queue
    // once it is complete; a missing file that already has its placeholder changes nothing.
    if (!entity->stored && !entity->imported) return Action::None;
    entity->imported = 0;
    return WouldChangeProject(entity->GetSelfFilePath()) ? Action::Import : Action::None;
}

void TavrinImportedFilesInfo::KeepEveryFile() noexcept {
    for (const EntityFileInfo& info : m_found) info.entity->keepFile = 1;
    for (int32_t kind : {tavrin::kTavrinFramePaint, tavrin::kTavrinFillPaint, tavrin::kTavrinGlimmetPaint}) {
        if (TavrinEntityStore* store = StoreOfKind(kind)) store->KeepEveryFile();
    }
}

std::vector<AEGP_ItemH> TavrinImportedFilesInfo::OrphanedItems() {
    std::vector<AEGP_ItemH> orphans;
    const AEGP_ItemSuite13& items = m_suites->Get<AEGP_ItemSuite13>();
    for (const EntityFileInfo& info : m_found) {
        AEGP_ItemH parent = nullptr;
        items.AEGP_GetItemParentFolder(info.item, &parent);
        if (parent != nullptr && parent != m_root && MatchItemCacheName(parent)) orphans.push_back(info.item);
    }
    return orphans;
}

void TavrinImportedFilesInfo::RemoveOrphanedFiles(const std::vector<AEGP_ItemH>& orphans) {
    for (AEGP_ItemH item : orphans) m_suites->Get<AEGP_ItemSuite13>().AEGP_DeleteItem(item);
}

// --- the scan

bool TavrinImportedFilesInfo::ScanSetup(AEGP_SuiteHandler& suites) {
    m_suites = &suites;
    m_effectUIDs.Reset();
    m_frameUIDs.clear();
    m_fillUIDs.clear();
    m_glimmetUIDs.clear();
    m_handled.clear();
    m_found.clear();
    m_dataFolder = nullptr;
    m_root = nullptr;
    m_project = nullptr;
    m_folderOnly = false;
    m_scanIncomplete = false;
    const AEGP_ProjSuite8& proj = suites.Get<AEGP_ProjSuite8>();
    A_long count = 0;
    if (proj.AEGP_GetNumProjects(&count) != PF_Err_NONE || count < 1 ||
        proj.AEGP_GetProjectByIndex(0, &m_project) != PF_Err_NONE || m_project == nullptr) {
        m_suites = nullptr;
        return false;
    }
    proj.AEGP_GetProjectRootFolder(m_project, &m_root);
    return true;
}

bool TavrinImportedFilesInfo::Walked(PF_Err err) {
    if (err != PF_Err_NONE) m_scanIncomplete = true;
    return err == PF_Err_NONE;
}

void TavrinImportedFilesInfo::ScanProject() {
    const AEGP_ItemSuite13& items = m_suites->Get<AEGP_ItemSuite13>();
    AEGP_ItemH item = nullptr;
    if (!Walked(items.AEGP_GetFirstProjItem(m_project, &item))) return;
    while (item != nullptr) {
        ScanItem(item);
        if (m_folderOnly && m_dataFolder != nullptr) return;
        AEGP_ItemH next = nullptr;
        if (!Walked(items.AEGP_GetNextProjItem(m_project, item, &next))) return;
        item = next;
    }
}

void TavrinImportedFilesInfo::ScanItem(AEGP_ItemH item) {
    AEGP_ItemType type = AEGP_ItemType_NONE;
    if (!Walked(m_suites->Get<AEGP_ItemSuite13>().AEGP_GetItemType(item, &type))) return;
    if (!m_folderOnly && type == AEGP_ItemType_COMP) ScanComp(item);
    if (!m_folderOnly && type == AEGP_ItemType_FOOTAGE) ScanFootage(item);
    if (type == AEGP_ItemType_FOLDER && m_dataFolder == nullptr && MatchItemCacheName(item))
        m_dataFolder = item;
}

void TavrinImportedFilesInfo::ScanComp(AEGP_ItemH item) {
    AEGP_CompH comp = nullptr;
    if (!Walked(m_suites->Get<AEGP_CompSuite15>().AEGP_GetCompFromItem(item, &comp)) || comp == nullptr)
        return;
    const AEGP_LayerSuite13& layers = m_suites->Get<AEGP_LayerSuite13>();
    A_long count = 0;
    if (!Walked(layers.AEGP_GetCompNumLayers(comp, &count))) return;
    for (A_long i = 0; i < count; ++i) {
        AEGP_LayerH layer = nullptr;
        AEGP_ObjectType type = AEGP_ObjectType_AV;
        if (!Walked(layers.AEGP_GetCompLayerByIndex(comp, i, &layer)) || layer == nullptr) continue;
        // Text, shape, camera and light layers carry no paint that is scanned.
        if (Walked(layers.AEGP_GetLayerObjectType(layer, &type)) && type == AEGP_ObjectType_AV)
            ScanLayer(layer);
    }
}

void TavrinImportedFilesInfo::ScanLayer(AEGP_LayerH layer) {
    A_long count = 0;
    if (!Walked(m_suites->Get<AEGP_EffectSuite3>().AEGP_GetLayerNumEffects(layer, &count))) return;
    for (A_long i = 0; i < count; ++i) {
        OX_AE_EffectObj effect(TavrinMonitor().sP);
        if (Walked(effect.GetFromLayer(layer, i)) && effect.effect != nullptr) ProcessEffect(effect.effect);
        effect.Release();
    }
}

void TavrinImportedFilesInfo::ProcessEffect(AEGP_EffectRefH effect) {
    const AEGP_EffectSuite3& effects = m_suites->Get<AEGP_EffectSuite3>();
    AEGP_InstalledEffectKey key = 0;
    A_char matchName[AEGP_MAX_EFFECT_MATCH_NAME_SIZE] = {};
    if (!Walked(effects.AEGP_GetInstalledKeyFromLayerEffect(effect, &key)) ||
        !Walked(effects.AEGP_GetEffectMatchName(key, matchName)) ||
        std::string(matchName) != kEffectMatchName)
        return;
    SPBasicSuite* basic = TavrinMonitor().sP;
    m_effectUIDs.Reset();
    Walked(GatherFramePaintKeyframeValues(effect, basic, *m_suites, m_effectUIDs));
    Merge(m_effectUIDs, m_frameUIDs);
    m_effectUIDs.Reset();
    Walked(GatherFrameFillKeyframeValues(effect, basic, *m_suites, m_effectUIDs));
    Merge(m_effectUIDs, m_fillUIDs);
    uint64_t glimmet = 0;
    if (Walked(GetInstanceGlimmetValue(effect, basic, *m_suites, glimmet)) &&
        !Contains(m_glimmetUIDs, glimmet))
        m_glimmetUIDs.push_back(glimmet);
}

void TavrinImportedFilesInfo::ScanFootage(AEGP_ItemH item) {
    const AEGP_FootageSuite5& footage = m_suites->Get<AEGP_FootageSuite5>();
    AEGP_FootageH main = nullptr;
    AEGP_FootageSignature signature = AEGP_FootageSignature_NONE;
    if (!Walked(footage.AEGP_GetMainFootageFromItem(item, &main)) || main == nullptr) return;
    if (!Walked(footage.AEGP_GetFootageSignature(main, &signature)) || !IsDataFileSignature(signature))
        return;
    AEGP_MemHandle pathH = nullptr;
    if (!Walked(footage.AEGP_GetFootagePath(main, 0, 0, &pathH))) return;
    const std::string path = TakeHostText(*m_suites, pathH);
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return;
    const std::optional<tavrin::TavrinEntityTypes> kind = tavrin::EntityKindFromExtension(path.substr(dot));
    TavrinEntityStore* store = kind ? StoreOfKind(*kind) : nullptr;
    if (store == nullptr) return;
    if (TavrinEntityData* entity = store->ReportFileImported(path.c_str()))
        m_found.push_back({entity->identifier, item, entity});
}

bool TavrinImportedFilesInfo::MatchItemCacheName(AEGP_ItemH item) {
    AEGP_MemHandle nameH = nullptr;
    if (m_suites->Get<AEGP_ItemSuite13>().AEGP_GetItemName(TavrinMonitor().S_my_id, item, &nameH) !=
        PF_Err_NONE)
        return false;
    return TakeHostText(*m_suites, nameH) == kDataFolderName;
}

// --- the changes

void TavrinImportedFilesInfo::EnsureDataFolder() {
    if (m_dataFolder != nullptr || m_root == nullptr) return;
    const std::u16string name = OX_UTF8ToUTF16(kDataFolderName);
    m_suites->Get<AEGP_ItemSuite13>().AEGP_CreateNewFolder(name.c_str(), m_root, &m_dataFolder);
}

bool TavrinImportedFilesInfo::AddFootage(AEGP_FootageH footage) {
    const AEGP_FootageSuite5& suite = m_suites->Get<AEGP_FootageSuite5>();
    if (suite.AEGP_AddFootageToProject(footage, m_dataFolder != nullptr ? m_dataFolder : m_root, nullptr) ==
        PF_Err_NONE)
        return true;
    suite.AEGP_DisposeFootage(footage);
    return false;
}

bool TavrinImportedFilesInfo::WouldChangeProject(const std::string& path) const {
    return FileOpens(path) || m_placeholders.count(path) == 0;
}

bool TavrinImportedFilesInfo::AddFileToProject(const std::string& path) {
    if (!FileOpens(path)) {
        AddPlaceholder(path);
        return false;
    }
    EnsureDataFolder();
    const std::u16string units = OX_UTF8ToUTF16(path);
    AEGP_FootageH footage = nullptr;
    const PF_Err err = m_suites->Get<AEGP_FootageSuite5>().AEGP_NewFootage(
        TavrinMonitor().S_my_id, units.c_str(), nullptr, nullptr, AEGP_InterpretationStyle_NO_DIALOG_NO_GUESS,
        nullptr, &footage);
    // A failed add leaves the entity queued: a later idle call tries again.
    return err == PF_Err_NONE && footage != nullptr && AddFootage(footage);
}

void TavrinImportedFilesInfo::AddPlaceholder(const std::string& path) {
    if (m_placeholders.count(path) != 0) return;
    EnsureDataFolder();
    const std::u16string units = OX_UTF8ToUTF16(path);
    const auto frameType =
        static_cast<AEIO_FileType>(tavrin::FindEntityKind(tavrin::kTavrinFramePaint)->fileTypeCode);
    AEGP_FootageH footage = nullptr;
    if (m_suites->Get<AEGP_FootageSuite5>().AEGP_NewPlaceholderFootageWithPath(
            TavrinMonitor().S_my_id, units.c_str(), kPathPlatform, frameType, kPlaceholderWidth,
            kPlaceholderHeight, &kPlaceholderDuration, &footage) != PF_Err_NONE ||
        footage == nullptr)
        return;
    // Recorded only once it is in the project: a refused placeholder is tried again by a later call.
    if (AddFootage(footage)) m_placeholders.insert(path);
}
