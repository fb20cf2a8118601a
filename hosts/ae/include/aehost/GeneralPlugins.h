// General plug-ins (AEGPs) in the headless host: loading them and calling their entry point, the suites
// they register with (Register, Command, Save Hook, Utility, "SP Suites Suite" for suites of their own),
// and the host's side of their hooks: idle calls, menu commands, menu updates, project saves and the
// death hooks at shut-down. Hooks run on the thread that drives the host (its main thread).
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ae/AE_GeneralPlugHooks.h"
#include "ae/SPSuites.h"
#include "aehost/ImportModules.h"
#include "aehost/LoadedModule.h"
#include "aehost/MemoryBroker.h"
#include "aehost/ScriptEngine.h"
#include "aehost/SuiteRegistry.h"

namespace aehost {

class GeneralPlugins {
  public:
    struct MenuItem {
        AEGP_Command command;
        std::string name;
        AEGP_MenuID menu;
        bool enabled;
    };

    /// Registers the suites; one instance at a time.
    GeneralPlugins(SuiteRegistry& registry, MemoryBroker& memory, AEGP_UtilitySuite6& utility,
                   std::function<void(const std::string&)> alert);
    ~GeneralPlugins();
    GeneralPlugins(const GeneralPlugins&) = delete;
    GeneralPlugins& operator=(const GeneralPlugins&) = delete;

    /// The host version handed to entry points (major, minor).
    void SetVersion(A_long major, A_long minor) { m_version = {major, minor}; }
    /// Loads a general plug-in and calls its entry point; returns the entry point's error. Throws
    /// std::runtime_error when the library or its entry point cannot be found.
    PF_Err Load(const std::string& path);

    /// Calls every idle hook once; clears the wake request. Returns the smallest sleep the hooks asked for.
    A_long Idle();
    /// True when a plug-in asked for idle calls since the last Idle.
    bool IdleRequested() const { return m_idleRequested; }
    /// Idle calls while requested, at most `limit` of them; returns how many ran.
    int IdleWhileRequested(int limit = 16);
    /// Runs a menu command as the host does: hooks before the host, then (unless handled) the host's own
    /// handling, then hooks after. Returns true when a hook handled it.
    bool DoCommand(AEGP_Command command);
    /// Asks every update-menu hook to set the menus; returns the first error.
    PF_Err UpdateMenus();
    /// Calls the save hooks as when the project is saved.
    void SaveProject();
    /// Death hooks, then the added suites withdrawn and the modules unloaded. Idempotent.
    void Shutdown();

    /// Where file-import modules register (unset: registration fails). Their import records are disposed at
    /// shut-down, after the death hooks and before the modules unload.
    void SetImportModules(ImportModules* modules) { m_importModules = modules; }
    /// Undo groups: the names of those opened so far, in order, and how many are open now.
    std::vector<std::string> UndoGroups() const;
    int OpenUndoGroups() const;

    ScriptEngine& Scripts() { return m_scripts; }
    std::vector<MenuItem> Menu() const;
    /// The host command numbers of its own commands that plug-ins watch.
    static constexpr AEGP_Command kUndoCommand = 16;

  private:
    friend struct GeneralPluginFunctions;
    template <class Hook>
    struct Registered {
        AEGP_PluginID plugin;
        Hook hook;
        void* refcon;
        AEGP_Command command = 0;
        AEGP_HookPriority priority = 0;
    };

    AEGP_GlobalRefcon RefconOf(AEGP_PluginID plugin) const;

    SuiteRegistry& m_registry;
    MemoryBroker& m_memory;
    ScriptEngine m_scripts;
    std::pair<A_long, A_long> m_version;
    std::list<LoadedModule> m_modules;
    std::vector<std::pair<AEGP_PluginID, AEGP_GlobalRefcon>> m_refcons;
    AEGP_PluginID m_nextPluginId = 1;
    AEGP_Command m_nextCommand = 10000;
    std::atomic<bool> m_idleRequested{false};
    mutable std::recursive_mutex m_mutex;
    std::vector<Registered<AEGP_IdleHook>> m_idleHooks;
    std::vector<Registered<AEGP_DeathHook>> m_deathHooks;
    std::vector<Registered<AEGP_CommandHook>> m_commandHooks;
    std::vector<Registered<AEGP_UpdateMenuHook>> m_updateMenuHooks;
    std::vector<Registered<AEGP_SaveHook>> m_saveHooks;
    std::vector<MenuItem> m_menu;
    std::vector<std::pair<std::string, A_long>> m_addedSuites;
    bool m_shutDown = false;
    ImportModules* m_importModules = nullptr;
    std::vector<std::string> m_undoGroups;
    int m_openUndoGroups = 0;
    std::function<void(const std::string&)> m_alert;

    AEGP_RegisterSuite5 m_register;
    AEGP_CommandSuite1 m_command;
    AEGP_SaveHookSuite1 m_saveHook;
    SPSuitesSuite2 m_spSuites;
};

}  // namespace aehost
