// The headless After Effects host: suite registry, memory, project, loaded plug-ins and effect calls.
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ae/AE_Effect.h"
#include "aehost/AppSuites.h"
#include "aehost/GeneralPlugins.h"
#include "aehost/ImportModules.h"
#include "aehost/IterateSuite.h"
#include "aehost/LoadedModule.h"
#include "aehost/MemoryBroker.h"
#include "aehost/ParamCheckout.h"
#include "aehost/ParamUtils.h"
#include "aehost/ParamsSetup.h"
#include "aehost/Project.h"
#include "aehost/ProjectSuites.h"
#include "aehost/RenderSuites.h"
#include "aehost/SuiteRegistry.h"
#include "aehost/Worlds.h"

namespace aehost {

/// The records of one effect call, kept for inspection after it.
struct EffectCall {
    PF_InData in{};
    PF_OutData out{};
    std::vector<PF_ParamDef*> params;
    PF_LayerDef output{};
};

/// One host per process at a time. The host version it reports is 13.28.
class AeHost {
  public:
    static constexpr A_short kSpecMajor = 13;
    static constexpr A_short kSpecMinor = 28;

    AeHost();
    ~AeHost();
    AeHost(const AeHost&) = delete;
    AeHost& operator=(const AeHost&) = delete;

    SuiteRegistry& Suites() { return m_suites; }
    MemoryBroker& Memory() { return m_memory; }
    Project& GetProject() { return m_project; }
    ProjectSuites& ProjectApi() { return m_projectSuites; }
    SPBasicSuite* Basic() { return m_suites.Basic(); }
    PF_UtilCallbacks* Utils() { return &m_utils; }
    IterateSuite& Iterate() { return m_iterate; }
    AbortSwitch& Abort() { return m_abort; }
    Worlds& GetWorlds() { return m_worlds; }
    RenderSuites& Render() { return m_render; }
    ParamUtils& GetParamUtils() { return m_paramUtils; }
    ParamCheckouts& Checkouts() { return m_paramCheckouts; }
    AppSuites& App() { return m_appSuites; }
    ParamsSetupHost& ParamsSetup() { return m_paramsSetup; }
    /// The effect API version in_data reports (13.28 unless changed).
    void SetSpecVersion(A_short major, A_short minor) { m_specVersion = {major, minor}; }
    /// File-import modules, footage from files and the import records they fill.
    ImportModules& Imports() { return m_imports; }
    /// General plug-ins (the monitor, the import plug-ins), their hooks and the script engine.
    GeneralPlugins& General() { return m_general; }

    /// Loads an effect plug-in (throws std::runtime_error when it cannot be loaded).
    EffectModule& LoadEffect(const std::string& path);
    /// Loads any other module of the process.
    LoadedModule& LoadModule(const std::string& path);

    /// What in_data->appl_id reports (After Effects unless changed).
    void SetApplicationId(A_long id) { m_applicationId = id; }
    /// The in-data the host hands the effect for an instance (null: no instance, as at global setup).
    PF_InData MakeInData(const EffectModule& effect, EffectInstance* instance);
    /// Calls the effect's entry point with fresh records and keeps what the host keeps: the global data
    /// after global setup, an instance's sequence data after sequence setup.
    PF_Err Call(EffectModule& effect, PF_Cmd cmd, EffectCall& call, EffectInstance* instance = nullptr,
                void* extra = nullptr);
    /// The same with the in-data the caller prepared in call.in (a render's time, size and down-sample).
    PF_Err CallPrepared(EffectModule& effect, PF_Cmd cmd, EffectCall& call, EffectInstance* instance,
                        void* extra);
    /// The same with the given in-data in place of a fresh one (a render's time, size and down-sample).
    PF_Err CallWithInData(EffectModule& effect, PF_Cmd cmd, EffectCall& call, EffectInstance* instance,
                          void* extra, const PF_InData& in);

    /// The layer as its first loaded effect renders it at the time (as a composition or viewer shows it);
    /// false without such an effect or when the effect fails.
    bool RenderLayerEffect(const Layer& layer, const A_Time& time, AEGP_WorldType type, HostImage& out);
    /// Failures the host reported to the user itself.
    std::vector<std::string> Alerts() const;
    /// One line per resource still held or misused: suites, memory, references, stream values.
    std::vector<std::string> Leaks() const;

  private:
    void Alert(const std::string& text);
    std::string MatchNameOf(AEGP_InstalledEffectKey key) const;
    PF_Err CallInstance(EffectInstance& instance, PF_Cmd cmd, void* extra, const A_Time* time);
    EffectModule* ModuleOf(const EffectInstance& instance);
    void SetUpArbValueOps();
    void Adopt(EffectModule& effect, PF_Cmd cmd, const EffectCall& call, EffectInstance* instance);

    mutable std::mutex m_alertMutex;
    std::vector<std::string> m_alerts;
    SuiteRegistry m_suites;
    MemoryBroker m_memory;
    Project m_project;
    ProjectSuites m_projectSuites;
    IterateSuite m_iterate;
    AbortSwitch m_abort;
    Worlds m_worlds;
    RenderSuites m_render;
    ParamUtils m_paramUtils;
    ParamCheckouts m_paramCheckouts;
    AppSuites m_appSuites;
    ParamsSetupHost m_paramsSetup;
    PF_SpecVersion m_specVersion{kSpecMajor, kSpecMinor};
    ImportModules m_imports;
    GeneralPlugins m_general;
    PF_ANSISuite1 m_ansi;
    PF_UtilCallbacks m_utils;
    A_long m_applicationId = PF_ApplId_AFTER_EFFECTS;
    std::list<LoadedModule> m_modules;
    std::list<EffectModule> m_effects;
};

}  // namespace aehost
