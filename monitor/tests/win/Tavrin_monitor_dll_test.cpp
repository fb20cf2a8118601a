// Daubrix_monitor.dll loaded as the host loads it, under wine: its one export, the shared suite and the
// four stores it sets up in a host without a save hook, and paint stored through the suite as a zlib data
// file under a profile folder named outside the ANSI code page, read back after a restart and deleted at
// shut-down once no project keeps it. The test calls the entity's storage wait itself, as the effect
// does: the thread it waits for was started by the DLL, with a thread runtime of its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PaintTestData.h"
#include "ScopedEnvironment.h"
#include "TavrinEntityStore.h"
#include "ae/AE_GeneralPlug.h"
#include "ae/AE_GeneralPlugHooks.h"
#include "ae/AE_PiPL.h"
#include "ae/SPSuites.h"
#include "paint/AEGP_TavrinSuite1.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr char kMonitorPath[] = DAUBRIX_PLUGIN_DIR "/Daubrix_monitor.dll";
constexpr char kEntryPointName[] = "EntryPointFunc";
constexpr wchar_t kProfileVariable[] = L"ALLUSERSPROFILE";
constexpr A_long kHostMajor = 18;
constexpr AEGP_PluginID kMonitorId = 7;

// --- a host in miniature: the suite registry, a memory suite over the heap, hook registration, commands
// and the suites plug-ins add. Every other suite (the save hook's among them) is missing, as in a host
// that lacks it.

struct MemoryBlock {
    Bytes bytes;
};

MemoryBlock* BlockOf(AEGP_MemHandle handle) {
    return reinterpret_cast<MemoryBlock*>(handle);
}

std::atomic<int> liveBlocks{0};
std::atomic<int> outstandingSuites{0};
const AEGP_TavrinSuite1* addedTavrinSuite = nullptr;
AEGP_DeathHook deathHook = nullptr;
AEGP_Command lastCommand = 0;

PF_Err NewMemHandle(AEGP_PluginID, const A_char*, AEGP_MemSize size, AEGP_MemFlag, AEGP_MemHandle* handle) {
    *handle = reinterpret_cast<AEGP_MemHandle>(std::make_unique<MemoryBlock>(Bytes(size)).release());
    ++liveBlocks;
    return PF_Err_NONE;
}
PF_Err FreeMemHandle(AEGP_MemHandle handle) {
    std::unique_ptr<MemoryBlock> owned(BlockOf(handle));
    --liveBlocks;
    return PF_Err_NONE;
}
PF_Err LockMemHandle(AEGP_MemHandle handle, void** data) {
    *data = BlockOf(handle)->bytes.data();
    return PF_Err_NONE;
}
PF_Err UnlockMemHandle(AEGP_MemHandle) {
    return PF_Err_NONE;
}
PF_Err GetMemHandleSize(AEGP_MemHandle handle, AEGP_MemSize* size) {
    *size = BlockOf(handle)->bytes.size();
    return PF_Err_NONE;
}
PF_Err ResizeMemHandle(const A_char*, AEGP_MemSize size, AEGP_MemHandle handle) {
    BlockOf(handle)->bytes.resize(size);
    return PF_Err_NONE;
}
PF_Err SetMemReportingOn(A_Boolean) {
    return PF_Err_NONE;
}
PF_Err GetMemStats(AEGP_PluginID, A_long* count, A_long* size) {
    *count = liveBlocks;
    *size = 0;
    return PF_Err_NONE;
}
const AEGP_MemorySuite1 kMemorySuite = {NewMemHandle,     FreeMemHandle,   LockMemHandle,     UnlockMemHandle,
                                        GetMemHandleSize, ResizeMemHandle, SetMemReportingOn, GetMemStats};

// Hooks are accepted; only the death hook is kept, to be called before unloading as a host does.
PF_Err RegisterCommandHook(AEGP_PluginID, AEGP_HookPriority, AEGP_Command, AEGP_CommandHook,
                           AEGP_CommandRefcon) {
    return PF_Err_NONE;
}
PF_Err RegisterUpdateMenuHook(AEGP_PluginID, AEGP_UpdateMenuHook, AEGP_UpdateMenuRefcon) {
    return PF_Err_NONE;
}
PF_Err RegisterDeathHook(AEGP_PluginID, AEGP_DeathHook hook, AEGP_DeathRefcon) {
    deathHook = hook;
    return PF_Err_NONE;
}
PF_Err RegisterIdleHook(AEGP_PluginID, AEGP_IdleHook, AEGP_IdleRefcon) {
    return PF_Err_NONE;
}
const AEGP_RegisterSuite5 kRegisterSuite = {RegisterCommandHook, RegisterUpdateMenuHook, RegisterDeathHook,
                                            RegisterIdleHook};

PF_Err GetUniqueCommand(AEGP_Command* command) {
    *command = ++lastCommand;
    return PF_Err_NONE;
}
PF_Err CommandDone(AEGP_Command) {
    return PF_Err_NONE;
}
PF_Err InsertMenuCommand(AEGP_Command, const A_char*, AEGP_MenuID, A_long) {
    return PF_Err_NONE;
}
const AEGP_CommandSuite1 kCommandSuite = {GetUniqueCommand, InsertMenuCommand, CommandDone,
                                          CommandDone,      CommandDone,       CommandDone};

SPErr AddSuite(SPSuiteListRef, SPPluginRef, const char* name, A_long version, A_long, const void* procs,
               SPSuiteRef*) {
    if (std::strcmp(name, AEGP_TavrinSuite1::kName) != 0 || version != AEGP_TavrinSuite1::kVersion) {
        return kSPSuiteNotFoundError;
    }
    addedTavrinSuite = static_cast<const AEGP_TavrinSuite1*>(procs);
    return kSPNoError;
}
const SPSuitesSuite2 kSuitesSuite = {AddSuite};

const void* FindSuite(const char* name, A_long version) {
    const struct {
        const char* name;
        A_long version;
        const void* record;
    } suites[] = {
        {SPSuitesSuite2::kName, SPSuitesSuite2::kVersion, &kSuitesSuite},
        {AEGP_MemorySuite1::kName, AEGP_MemorySuite1::kVersion, &kMemorySuite},
        {AEGP_RegisterSuite5::kName, AEGP_RegisterSuite5::kVersion, &kRegisterSuite},
        {AEGP_CommandSuite1::kName, AEGP_CommandSuite1::kVersion, &kCommandSuite},
        {AEGP_TavrinSuite1::kName, AEGP_TavrinSuite1::kVersion, addedTavrinSuite},
    };
    for (const auto& suite : suites) {
        if (std::strcmp(suite.name, name) == 0 && suite.version == version) return suite.record;
    }
    return nullptr;
}

SPErr AcquireSuite(const char* name, A_long version, const void** suite) {
    *suite = FindSuite(name, version);
    if (*suite == nullptr) return kSPSuiteNotFoundError;
    ++outstandingSuites;
    return kSPNoError;
}
SPErr ReleaseSuite(const char*, A_long) {
    --outstandingSuites;
    return kSPNoError;
}
SPBoolean IsEqual(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}
SPBasicSuite basicSuite = {AcquireSuite, ReleaseSuite, IsEqual};

class MonitorDllTest : public ::testing::Test {
  protected:
    MonitorDllTest() { fs::create_directory(m_profile); }
    void TearDown() override {
        Unload();
        EXPECT_EQ(outstandingSuites, 0);
        EXPECT_EQ(liveBlocks, 0);
    }

    void Load() {
        m_library = LoadLibraryA(kMonitorPath);
        ASSERT_NE(m_library, nullptr) << "error " << GetLastError();
        m_entry = reinterpret_cast<AEGP_PluginInitFuncPrototype>(
            reinterpret_cast<void*>(GetProcAddress(m_library, kEntryPointName)));
        ASSERT_NE(m_entry, nullptr);
    }
    // As a host quits: the death hook deletes the stores (with the files nobody kept) while the monitor's
    // threads can still end, then the library goes.
    void Unload() {
        if (deathHook != nullptr) {
            EXPECT_EQ(deathHook(nullptr, nullptr), PF_Err_NONE);
        }
        deathHook = nullptr;
        if (m_library != nullptr) FreeLibrary(m_library);
        m_library = nullptr;
        addedTavrinSuite = nullptr;
    }
    // Loads and starts the monitor. The host has no save hook suite: the entry reports that, and
    // everything else stands.
    void Start() {
        ASSERT_NO_FATAL_FAILURE(Load());
        EXPECT_EQ(m_entry(&basicSuite, kHostMajor, 0, kMonitorId, nullptr), kSPSuiteNotFoundError);
        ASSERT_NE(deathHook, nullptr);
        ASSERT_NE(addedTavrinSuite, nullptr);
        void* stores[4] = {};
        ASSERT_EQ(addedTavrinSuite->GetFacilitiesPointers(&stores[0], &stores[1], &stores[2], &stores[3]),
                  PF_Err_NONE);
        for (int kind = 0; kind < 4; ++kind) m_stores[kind] = static_cast<TavrinEntityStore*>(stores[kind]);
    }

    fs::path CacheFolder() const { return m_profile / "Daubrix" / "FrameCache"; }

    tavrin::testing::ScratchFolder m_scratch;
    // The data folder's root: a profile folder named in Latin, Cyrillic and CJK letters.
    fs::path m_profile =
        m_scratch.Path() / tavrin::testing::Utf8Path("Profil_\xC3\xBC_\xD0\x96_\xE7\xAC\x94");
    tavrin::testing::ScopedEnvironment m_profileVariable{kProfileVariable, m_profile.c_str()};
    HMODULE m_library = nullptr;
    AEGP_PluginInitFuncPrototype m_entry = nullptr;
    TavrinEntityStore* m_stores[4] = {};
};

// The names in the DLL's export table; the image is our own build, loaded by the system.
std::set<std::string> ExportedNames(HMODULE module) {
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::set<std::string> names;
    if (directory.Size == 0) return names;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        names.insert(reinterpret_cast<const char*>(base + nameOffsets[i]));
    }
    return names;
}

// The entry point and the plug-in kind the host reads before it loads a module.
TEST_F(MonitorDllTest, ExportsOnlyItsEntryPointAndKind) {
    ASSERT_NO_FATAL_FAILURE(Load());
    EXPECT_EQ(ExportedNames(m_library), (std::set<std::string>{kEntryPointName, kPiPLKindSymbol}));
}

TEST_F(MonitorDllTest, WithoutASaveHookTheSharedSuiteAndTheStoresStand) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::set<TavrinEntityStore*> distinct(std::begin(m_stores), std::end(m_stores));
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_EQ(distinct.count(nullptr), 0u);
    // No save hook could be had, so the import plug-ins mark files saved on flatten.
    bool flag = false;
    EXPECT_EQ(addedTavrinSuite->FlagFramesAsSavedOnFlatten(flag), PF_Err_NONE);
    EXPECT_TRUE(flag);
}

TEST_F(MonitorDllTest, StoredPaintIsAZlibFileReadBackAfterAReloadAndDroppedOnceUnkept) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const Bytes payload = tavrin::testing::GoldenFramePayload(1, 64, 48, 5);
    TavrinEntityStore* frames = m_stores[0];
    TavrinEntityData* entity = frames->NewItem();
    ASSERT_NE(entity, nullptr);
    TavrinRasterEntityDataAllocateStorage(entity, &basicSuite, int32_t(payload.size()) - 8);
    ASSERT_NE(entity->Buffer(), nullptr);
    std::memcpy(entity->Buffer(), payload.data(), payload.size());
    entity->DeserializeEntity(entity->Buffer());
    entity->loaded = 1;
    frames->Add(entity);
    ASSERT_EQ(addedTavrinSuite->StoreEntity(entity), PF_Err_NONE);
    entity->WaitForStorage();
    ASSERT_EQ(entity->writeSucceeded, 1);

    const uint64_t uid = entity->identifier;
    const fs::path file = CacheFolder() / (std::to_string(uid) + ".tqf");
    EXPECT_EQ(tavrin::testing::Utf8Path(entity->FilePath()), file);
    EXPECT_EQ(tavrin::testing::ZlibReadDataFile(tavrin::testing::ReadFileBytes(file)), payload);

    // Kept (as a saved project keeps it), the file outlives the session and is read in the next one.
    Unload();
    ASSERT_TRUE(fs::exists(file));
    ASSERT_NO_FATAL_FAILURE(Start());
    TavrinEntityData* reread = m_stores[0]->FindByUID(uid);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(Bytes(reread->Buffer(), reread->Buffer() + reread->BufferSize()), payload);

    // Unkept, it goes with the store.
    reread->keepFile = 0;
    Unload();
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
