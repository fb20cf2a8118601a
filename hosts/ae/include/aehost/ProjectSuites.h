// The general plug-in suites over the host's project: PF Interface, Proj, Item, Comp, Layer, Effect,
// Stream, Dynamic Stream and Keyframe. Effect references, stream references and stream values are
// counted so that tests can assert each one was disposed.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "ae/AE_GeneralPlug.h"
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

    /// The host's reference to an effect instance, as in_data->effect_ref carries it.
    static PF_ProgPtr EffectRefFor(EffectInstance& effect) { return reinterpret_cast<PF_ProgPtr>(&effect); }

  private:
    struct EffectRef;
    struct StreamRef;
    friend struct ProjectSuiteFunctions;
    friend struct LayerGeometryFunctions;
    // The camera and layer-geometry functions of the PF Interface, Item and Layer suites, and the Camera
    // suite (LayerGeometrySuites.cpp).
    void InstallGeometry(SuiteRegistry& registry);
    friend struct KeyframeValueFunctions;
    // Keyframe times and interpolations, and stream values of arbitrary-data parameters handed out as
    // handle copies (KeyframeValueSuites.cpp).
    void InstallKeyframeValues(SuiteRegistry& registry);
    SPBasicSuite* m_basic = nullptr;
    AEGP_StreamSuite9 m_plainStream{};
    std::set<PF_Handle> m_arbValues;  // arbitrary-data value copies handed out with stream values

    PF_Err Injected(const char* function) const;
    EffectInstance* InstanceOf(PF_ProgPtr effect_ref) const;
    AEGP_EffectRefH NewEffectRef(EffectInstance* effect);
    EffectInstance* EffectOf(AEGP_EffectRefH ref, const char* function);
    PF_Err DisposeEffectRef(AEGP_EffectRefH ref);
    AEGP_StreamRefH NewStreamRef(const StreamRef& ref);
    StreamRef* StreamOf(AEGP_StreamRefH ref, const char* function);
    /// The parameter stream a stream reference names, or null for other streams.
    ParamStream* EffectParamOf(AEGP_StreamRefH ref, const char* function);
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

    AEGP_PFInterfaceSuite1 m_pfInterface;
    AEGP_ProjSuite8 m_proj;
    AEGP_ItemSuite13 m_item;
    AEGP_CompSuite15 m_comp;
    AEGP_LayerSuite13 m_layer;
    AEGP_EffectSuite3 m_effect;
    AEGP_StreamSuite9 m_stream;
    AEGP_DynamicStreamSuite5 m_dynamicStream;
    AEGP_KeyframeSuite4 m_keyframe;
    AEGP_CameraSuite2 m_camera;
};

}  // namespace aehost
