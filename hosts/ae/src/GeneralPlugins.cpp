/*
 * Hosts general plug-ins: it loads their modules, calls each entry point with an id and collects a
 * global refcon. It serves the Register, Command, save-hook, Utility and SP-suite calls through
 * which they add hooks, menu items, scripts, undo groups and suites. Suite functions are plain C
 * pointers with no context, so they reach the single live instance through a global. Hook lists
 * are copied under the recursive mutex and run outside it, so a hook can register more hooks.
 * Shutdown runs the death hooks, then withdraws suites and clears hooks, and unloads the modules
 * last.
 */
#include "aehost/GeneralPlugins.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace aehost {

namespace {

// Set by the constructor and cleared by the destructor; only one instance may be live at a time.
GeneralPlugins* activeGeneral = nullptr;

constexpr char kEntryPointName[] = "EntryPointFunc";
// The host's idle wait when no hook asks for less.
constexpr A_long kDefaultMaxSleep = 1000;

}  // namespace

// The C functions of the suites, bound to the one active instance.
struct GeneralPluginFunctions {
    static GeneralPlugins& G() { return *activeGeneral; }
    static std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(G().m_mutex); }

    // Rejects a null hook. Command and priority stay 0 for hook kinds that have none.
    template <class Hook>
    static PF_Err Add(std::vector<GeneralPlugins::Registered<Hook>>& hooks, AEGP_PluginID plugin, Hook hook,
                      void* refcon, AEGP_Command command = 0, AEGP_HookPriority priority = 0) {
        if (hook == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        auto lock = Lock();
        hooks.push_back({plugin, hook, refcon, command, priority});
        return PF_Err_NONE;
    }

    // --- Register suite
    static PF_Err RegisterCommandHook(AEGP_PluginID plugin, AEGP_HookPriority priority, AEGP_Command command,
                                      AEGP_CommandHook hook, AEGP_CommandRefcon refcon) {
        return Add(G().m_commandHooks, plugin, hook, refcon, command, priority);
    }
    static PF_Err RegisterUpdateMenuHook(AEGP_PluginID plugin, AEGP_UpdateMenuHook hook,
                                         AEGP_UpdateMenuRefcon refcon) {
        return Add(G().m_updateMenuHooks, plugin, hook, refcon);
    }
    static PF_Err RegisterDeathHook(AEGP_PluginID plugin, AEGP_DeathHook hook, AEGP_DeathRefcon refcon) {
        return Add(G().m_deathHooks, plugin, hook, refcon);
    }
    static PF_Err RegisterIdleHook(AEGP_PluginID plugin, AEGP_IdleHook hook, AEGP_IdleRefcon refcon) {
        return Add(G().m_idleHooks, plugin, hook, refcon);
    }
    static PF_Err RegisterSaveHook(AEGP_PluginID plugin, AEGP_SaveHook hook, AEGP_SaveRefcon refcon) {
        return Add(G().m_saveHooks, plugin, hook, refcon);
    }

    static PF_Err RegisterIO(AEGP_PluginID plugin, AEGP_GlobalRefcon, const AEIO_ModuleInfo* info,
                             const AEIO_FunctionBlock4* block) {
        // Fails when no import-module registry has been set.
        if (G().m_importModules == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        return G().m_importModules->Register(plugin, info, block);
    }

    // --- Command suite
    static GeneralPlugins::MenuItem* Item(AEGP_Command command) {
        for (GeneralPlugins::MenuItem& item : G().m_menu) {
            if (item.command == command) return &item;
        }
        return nullptr;
    }
    static PF_Err GetUniqueCommand(AEGP_Command* command) {
        if (command == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        auto lock = Lock();
        *command = G().m_nextCommand++;
        return PF_Err_NONE;
    }
    static PF_Err InsertMenuCommand(AEGP_Command command, const A_char* name, AEGP_MenuID menu, A_long) {
        if (name == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        auto lock = Lock();
        // A command already in the menu is rejected. New items start disabled, and the position
        // argument is ignored.
        if (Item(command) != nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        G().m_menu.push_back({command, name, menu, false});
        return PF_Err_NONE;
    }
    static PF_Err RemoveMenuCommand(AEGP_Command command) {
        auto lock = Lock();
        auto& menu = G().m_menu;
        const auto before = menu.size();
        menu.erase(std::remove_if(menu.begin(), menu.end(),
                                  [&](const auto& item) { return item.command == command; }),
                   menu.end());
        // Removes every entry with this command, and fails when there was none.
        return menu.size() != before ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
    }
    static PF_Err SetEnabled(AEGP_Command command, bool enabled) {
        auto lock = Lock();
        GeneralPlugins::MenuItem* item = Item(command);
        if (item == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        item->enabled = enabled;
        return PF_Err_NONE;
    }
    static PF_Err EnableCommand(AEGP_Command command) { return SetEnabled(command, true); }
    static PF_Err DisableCommand(AEGP_Command command) { return SetEnabled(command, false); }
    static PF_Err DoCommand(AEGP_Command command) {
        // Reports success whether or not any hook handled the command.
        G().DoCommand(command);
        return PF_Err_NONE;
    }

    // --- Utility suite
    static PF_Err CauseIdleRoutinesToBeCalled() {
        // Only raises a flag; IdleWhileRequested runs the idle hooks later.
        G().m_idleRequested = true;
        return PF_Err_NONE;
    }
    static PF_Err NewTextHandle(const std::string& text, AEGP_MemHandle* handle) {
        const AEGP_MemorySuite1* memory = G().m_memory.MemorySuite();
        // The handle is one byte longer than the text to hold the terminator: "ok" takes 3 bytes.
        if (PF_Err err =
                memory->AEGP_NewMemHandle(0, "script text", text.size() + 1, AEGP_MemFlag_NONE, handle))
            return err;
        void* bytes = nullptr;
        memory->AEGP_LockMemHandle(*handle, &bytes);
        std::memcpy(bytes, text.c_str(), text.size() + 1);
        memory->AEGP_UnlockMemHandle(*handle);
        return PF_Err_NONE;
    }
    static PF_Err ExecuteScript(AEGP_PluginID, const A_char* script, A_Boolean, AEGP_MemHandle* resultPH0,
                                AEGP_MemHandle* errorPH0) {
        if (script == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        // Both outputs are nulled first, so a caller never sees a stale handle. On failure only
        // the error text is returned.
        if (resultPH0 != nullptr) *resultPH0 = nullptr;
        if (errorPH0 != nullptr) *errorPH0 = nullptr;
        const ScriptEngine::Result result = G().m_scripts.Run(script);
        if (!result.ok) {
            if (errorPH0 != nullptr) NewTextHandle(result.error, errorPH0);
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        }
        return resultPH0 != nullptr ? NewTextHandle(result.value, resultPH0) : PF_Err_NONE;
    }

    static PF_Err StartUndoGroup(const A_char* name) {
        if (name == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        auto lock = Lock();
        G().m_undoGroups.emplace_back(name);
        // Each name is kept; the open count lets EndUndoGroup refuse when nothing is open.
        ++G().m_openUndoGroups;
        return PF_Err_NONE;
    }
    static PF_Err EndUndoGroup() {
        auto lock = Lock();
        if (G().m_openUndoGroups == 0) return PF_Err_BAD_CALLBACK_PARAM;
        --G().m_openUndoGroups;
        return PF_Err_NONE;
    }
    static PF_Err ReportInfo(AEGP_PluginID, const A_char* text) {
        if (text == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        G().m_alert(text);
        return PF_Err_NONE;
    }

    // --- SP Suites suite
    static SPErr AddSuite(SPSuiteListRef, SPPluginRef, const char* name, A_long apiVersion, A_long,
                          const void* procs, SPSuiteRef* suite) {
        if (name == nullptr || procs == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        auto lock = Lock();
        // Suites are remembered so Shutdown can withdraw them. The procs pointer itself is
        // returned as the suite reference.
        G().m_registry.Register(name, apiVersion, procs);
        G().m_addedSuites.emplace_back(name, apiVersion);
        if (suite != nullptr) *suite = reinterpret_cast<SPSuiteRef>(const_cast<void*>(procs));
        return kSPNoError;
    }
};

GeneralPlugins::GeneralPlugins(SuiteRegistry& registry, MemoryBroker& memory, AEGP_UtilitySuite6& utility,
                               std::function<void(const std::string&)> alert)
    : m_registry(registry), m_memory(memory), m_scripts(alert), m_version{13, 28}, m_alert(alert) {
    // Throws before touching anything when another instance is live. It then fills the suite
    // records and registers them.
    if (activeGeneral != nullptr) throw std::logic_error("one set of general plug-ins at a time");
    activeGeneral = this;
    using F = GeneralPluginFunctions;
    m_register = {F::RegisterCommandHook, F::RegisterUpdateMenuHook, F::RegisterDeathHook,
                  F::RegisterIdleHook, F::RegisterIO};
    m_command = {F::GetUniqueCommand, F::InsertMenuCommand, F::RemoveMenuCommand,
                 F::EnableCommand,    F::DisableCommand,    F::DoCommand};
    m_saveHook = {F::RegisterSaveHook};
    // The Utility suite is one record shared with the application suites; these are its idle and
    // script slots.
    utility.AEGP_CauseIdleRoutinesToBeCalled = F::CauseIdleRoutinesToBeCalled;
    utility.AEGP_ExecuteScript = F::ExecuteScript;
    utility.AEGP_StartUndoGroup = F::StartUndoGroup;
    utility.AEGP_EndUndoGroup = F::EndUndoGroup;
    utility.AEGP_ReportInfo = F::ReportInfo;
    m_spSuites = {F::AddSuite};
    m_registry.Register(&m_register);
    m_registry.Register(&m_command);
    m_registry.Register(&m_saveHook);
    m_registry.Register(&m_spSuites);
}

GeneralPlugins::~GeneralPlugins() {
    // Runs the shutdown sequence, unless it already ran, before releasing the global.
    Shutdown();
    activeGeneral = nullptr;
}

PF_Err GeneralPlugins::Load(const std::string& path) {
    // The module is stored before its entry runs, so it stays loaded while its hooks exist. Ids
    // are given out in order.
    LoadedModule& module = m_modules.emplace_back(path);
    const auto entry = module.Function<AEGP_PluginInitFuncPrototype>(kEntryPointName);
    const AEGP_PluginID id = m_nextPluginId++;
    AEGP_GlobalRefcon refcon = nullptr;
    const PF_Err err = entry(m_registry.Basic(), m_version.first, m_version.second, id, &refcon);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The refcon is recorded even when the entry fails, so any hooks it registered still get it.
    m_refcons.emplace_back(id, refcon);
    return err;
}

namespace {

// Copies under the lock, so hooks run unlocked and may add hooks without disturbing the loop.
template <class Hooks>
Hooks Snapshot(std::recursive_mutex& mutex, const Hooks& hooks) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return hooks;
}

}  // namespace

A_long GeneralPlugins::Idle() {
    // Cleared before the hooks run, so a hook can request another round.
    m_idleRequested = false;
    A_long sleep = kDefaultMaxSleep;
    for (const auto& hook : Snapshot(m_mutex, m_idleHooks)) {
        A_long maxSleep = kDefaultMaxSleep;
        hook.hook(RefconOf(hook.plugin), hook.refcon, &maxSleep);
        // Each hook starts from the default, so the result never exceeds it. Hooks that ask for
        // 200 and 5000 give 200.
        sleep = std::min(sleep, maxSleep);
    }
    return sleep;
}

int GeneralPlugins::IdleWhileRequested(int limit) {
    int calls = 0;
    // The limit bounds the loop when hooks keep requesting idle time. The number of rounds run is
    // returned.
    while (m_idleRequested && calls < limit) {
        Idle();
        ++calls;
    }
    return calls;
}

bool GeneralPlugins::DoCommand(AEGP_Command command) {
    const auto hooks = Snapshot(m_mutex, m_commandHooks);
    A_Boolean handled = false;
    // Before-AE hooks run ahead of after-AE hooks. Each hook sees whether the command is handled
    // so far and can set it.
    for (AEGP_HookPriority priority : {AEGP_HP_BeforeAE, AEGP_HP_AfterAE}) {
        for (const auto& hook : hooks) {
            if (hook.command != command || hook.priority != priority) continue;
            hook.hook(RefconOf(hook.plugin), hook.refcon, command, priority, handled, &handled);
        }
    }
    return handled != 0;
}

PF_Err GeneralPlugins::UpdateMenus() {
    PF_Err first = PF_Err_NONE;
    for (const auto& hook : Snapshot(m_mutex, m_updateMenuHooks)) {
        const PF_Err err = hook.hook(RefconOf(hook.plugin), hook.refcon, 0);
        // Every hook runs, and the first error is returned.
        if (first == PF_Err_NONE) first = err;
    }
    return first;
}

void GeneralPlugins::SaveProject() {
    for (const auto& hook : Snapshot(m_mutex, m_saveHooks))
        hook.hook(RefconOf(hook.plugin), hook.refcon, nullptr);
}

void GeneralPlugins::Shutdown() {
    // Runs only once; the destructor calls it again harmlessly.
    if (m_shutDown) return;
    m_shutDown = true;
    // Death hooks run while the modules are still loaded.
    for (const auto& hook : Snapshot(m_mutex, m_deathHooks)) hook.hook(RefconOf(hook.plugin), hook.refcon);
    if (m_importModules != nullptr) {
        m_importModules->DisposeAll();
        m_importModules->Clear();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (const auto& [name, version] : m_addedSuites) m_registry.Withdraw(name, version);
        m_idleHooks.clear();
        m_deathHooks.clear();
        m_commandHooks.clear();
        m_updateMenuHooks.clear();
        m_saveHooks.clear();
    }
    // Modules are unloaded last, after every hook that points into them is gone.
    m_modules.clear();
}

// Returns null for an id that Load never gave out.
AEGP_GlobalRefcon GeneralPlugins::RefconOf(AEGP_PluginID plugin) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& [id, refcon] : m_refcons) {
        if (id == plugin) return refcon;
    }
    return nullptr;
}

std::vector<std::string> GeneralPlugins::UndoGroups() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_undoGroups;
}

int GeneralPlugins::OpenUndoGroups() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_openUndoGroups;
}

std::vector<GeneralPlugins::MenuItem> GeneralPlugins::Menu() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_menu;
}

}  // namespace aehost
