// The general plug-in suites over the host's project: PF Interface, Proj, Item, Comp, Layer, Effect,
// Stream, Dynamic Stream and Keyframe. Effect references, stream references and stream values are
// counted so that tests can assert each one was disposed.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "ae/AE_GeneralPlug.h"
#include "aehost/MemoryBroker.h"
#include "aehost/Project.h"
#include "aehost/SuiteRegistry.h"

namespace aehost {

class ProjectSuites {
  public:
    /// Registers the suites in the registry; serves the given project. One at a time.
    ProjectSuites(Project& project, SuiteRegistry& registry);
    ~ProjectSuites();
    ProjectSuites(const ProjectSuites&) = delete;
    ProjectSuites& operator=(const ProjectSuites&) = delete;

    /// Makes the named suite function (for example "AEGP_GetEffectLayer") return err until cleared.
    void FailFunction(const std::string& function, PF_Err err);
    void ClearFailures();

    long OutstandingEffectRefs() const;
    long OutstandingStreamRefs() const;
    long OutstandingStreamValues() const;
    /// Misuse seen: unknown or disposed references passed back.
    std::vector<std::string> Violations() const;

    /// What AEGP_EffectCallGeneric runs: a call of the instance's entry point with the command and extra.
    using EffectCaller = std::function<PF_Err(EffectInstance& instance, PF_Cmd cmd, void* extra)>;
    void SetEffectCaller(EffectCaller caller) { m_effectCaller = std::move(caller); }

    /// What AEGP_GetEffectMatchName answers for an installed key ("" for an unknown key).
    using MatchNames = std::function<std::string(AEGP_InstalledEffectKey key)>;
    void SetMatchNames(MatchNames names) { m_matchNames = std::move(names); }
    /// Called before an item (and each item of a deleted folder) leaves the project.
    using ItemRetirer = std::function<void(Item& item)>;
    void SetItemRetirer(ItemRetirer retire) { m_retireItem = std::move(retire); }
    /// The memory in which names are handed out.
    void SetMemory(MemoryBroker& memory) { m_memory = &memory; }

    /// The host's reference to an effect instance, as in_data->effect_ref carries it.
    static PF_ProgPtr EffectRefFor(EffectInstance& effect) { return reinterpret_cast<PF_ProgPtr>(&effect); }

  private:
    struct EffectRef;
    struct StreamRef;
    friend struct ProjectSuiteFunctions;

    PF_Err Injected(const char* function) const;
    EffectInstance* InstanceOf(PF_ProgPtr effect_ref) const;
    AEGP_EffectRefH NewEffectRef(EffectInstance* effect);
    EffectInstance* EffectOf(AEGP_EffectRefH ref, const char* function);
    PF_Err DisposeEffectRef(AEGP_EffectRefH ref);
    AEGP_StreamRefH NewStreamRef(const StreamRef& ref);
    StreamRef* StreamOf(AEGP_StreamRefH ref, const char* function);
    PF_Err DisposeStreamRef(AEGP_StreamRefH ref);
    void Violation(const std::string& text) const;

    Project& m_project;
    mutable std::recursive_mutex m_mutex;
    std::unordered_set<EffectRef*> m_effectRefs;
    std::unordered_set<StreamRef*> m_streamRefs;
    long m_streamValues = 0;
    std::map<std::string, PF_Err> m_failures;
    mutable std::vector<std::string> m_violations;
    EffectCaller m_effectCaller;
    MatchNames m_matchNames;
    ItemRetirer m_retireItem;
    MemoryBroker* m_memory = nullptr;

    AEGP_PFInterfaceSuite1 m_pfInterface;
    AEGP_ProjSuite8 m_proj;
    AEGP_ItemSuite13 m_item;
    AEGP_CompSuite15 m_comp;
    AEGP_LayerSuite13 m_layer;
    AEGP_EffectSuite3 m_effect;
    AEGP_StreamSuite9 m_stream;
    AEGP_DynamicStreamSuite5 m_dynamicStream;
    AEGP_KeyframeSuite4 m_keyframe;
};

}  // namespace aehost
