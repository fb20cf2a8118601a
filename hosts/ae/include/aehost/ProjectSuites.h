// The general plug-in suites over the host's project: PF Interface, Proj, Item, Comp, Layer, Effect,
// Stream (versions 7 and 9 from one record), Dynamic Stream, Keyframe and the undo groups of the Utility
// suite. Effect references, stream references and stream values are counted so that tests can assert
// each one was disposed. Arbitrary-data values are made, copied, blended, compared and freed only through
// the owning effect's callbacks.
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
#include "ae/AE_UtilitySuite.h"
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

    /// Makes the named suite function (for example "AEGP_GetEffectLayer") return err until cleared, once
    /// its next `succeedingCalls` calls have been served as usual.
    void FailFunction(const std::string& function, PF_Err err, long succeedingCalls = 0);
    void ClearFailures();

    long OutstandingEffectRefs() const;
    long OutstandingStreamRefs() const;
    long OutstandingStreamValues() const;
    /// Misuse seen: unknown or disposed references passed back.
    std::vector<std::string> Violations() const;

    /// What AEGP_EffectCallGeneric runs: a call of the instance's entry point with the command and extra.
    /// `time` is the layer time the caller names (null: none).
    using EffectCaller =
        std::function<PF_Err(EffectInstance& instance, PF_Cmd cmd, void* extra, const A_Time* time)>;
    void SetEffectCaller(EffectCaller caller) { m_effectCaller = std::move(caller); }

    /// The effect's arbitrary-data callbacks for the values of an instance's streams.
    struct ArbValueOps {
        std::function<PF_Err(EffectInstance&, const PF_ParamDef&, PF_Handle source, PF_Handle* copy)> copy;
        std::function<PF_Err(EffectInstance&, const PF_ParamDef&, PF_Handle value)> dispose;
        std::function<PF_Err(EffectInstance&, const PF_ParamDef&, PF_Handle left, PF_Handle right,
                             double amount, PF_Handle* out)>
            interpolate;
        std::function<PF_Err(EffectInstance&, const PF_ParamDef&, PF_Handle a, PF_Handle b, A_long* result)>
            compare;
    };
    void SetArbValueOps(ArbValueOps ops) { m_arb = std::move(ops); }

    /// One undo group as a plug-in opened it: its name, its nesting depth (1 for an outermost group) and
    /// the serial number of the effect call it was opened in (0 outside calls).
    struct UndoGroupRecord {
        std::string name;
        int depth = 0;
        long call = 0;
    };
    std::vector<UndoGroupRecord> UndoGroups() const;
    /// The names of the steps Undo can take back, oldest first: each is named by the last named outermost
    /// group when it began (empty before any); the anonymous groups that joined a step add none.
    std::vector<std::string> UndoStepNames() const;
    int OpenUndoDepth() const;
    /// Reverts what the last closed outermost group changed (stream values, keyframes, names, undoable
    /// flags), as the user's undo does; called again, it reverts the step before; false when there is
    /// nothing left to undo.
    bool Undo();
    /// Puts the undo-group functions into the Utility suite record.
    static void FillUndoSlots(AEGP_UtilitySuite6& utility);
    /// Brackets one effect call on this thread: groups record its serial number, and a call that returns
    /// with a group still open is a violation (the host closes the group).
    void BeginEffectCall();
    void EndEffectCall();
    /// Frees the host's undo record of an instance about to be removed (its values go with the instance).
    void ForgetInstance(EffectInstance& instance);
    /// Arbitrary-data values handed out by AEGP_GetNewStreamValue or AEGP_GetNewKeyframeValue not yet freed.
    long OutstandingArbValues() const;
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
    friend struct LayerGeometryFunctions;
    // The camera and layer-geometry functions of the PF Interface, Item and Layer suites, and the Camera
    // suite (LayerGeometrySuites.cpp).
    void InstallGeometry(SuiteRegistry& registry);

    PF_Err Injected(const char* function);
    EffectInstance* InstanceOf(PF_ProgPtr effect_ref) const;
    AEGP_EffectRefH NewEffectRef(EffectInstance* effect);
    EffectInstance* EffectOf(AEGP_EffectRefH ref, const char* function);
    PF_Err DisposeEffectRef(AEGP_EffectRefH ref);
    AEGP_StreamRefH NewStreamRef(const StreamRef& ref);
    StreamRef* StreamOf(AEGP_StreamRefH ref, const char* function);
    PF_Err DisposeStreamRef(AEGP_StreamRefH ref);
    void Violation(const std::string& text) const;
    // Arbitrary-data values through the owning effect; a failed copy gives null.
    PF_Handle CopyArb(EffectInstance& effect, const PF_ParamDef& def, PF_Handle value);
    void DisposeArb(EffectInstance& effect, const PF_ParamDef& def, PF_Handle& value);
    void DisposeStreamArbs(EffectInstance& effect, ParamStream& stream);
    /// The arbitrary value of a stream at a time: a copy of a keyframe's (or the static) value, or the
    /// blend of two keyframes' values.
    PF_Err ArbValueAt(EffectInstance& effect, ParamStream& stream, const A_Time& time, PF_Handle* out);
    /// A changed value that the effect's comparison tells apart makes the host drop cached frames.
    void DropFramesIfChanged(EffectInstance& effect, const PF_ParamDef& def, PF_Handle before,
                             PF_Handle after);
    /// Keeps the stream as it was before the first change inside the open undo group.
    void Journal(EffectInstance& effect, A_long index);
    PF_Err StartUndoGroup(const char* name);
    PF_Err EndUndoGroup();

    struct StreamSnapshot {
        EffectInstance* effect;
        A_long index;
        ParamStream stream;
    };
    struct UndoStep {
        std::string name;  ///< of the outermost group that began it
        std::vector<StreamSnapshot> streams;
    };

    Project& m_project;
    mutable std::recursive_mutex m_mutex;
    std::unordered_set<EffectRef*> m_effectRefs;
    std::unordered_set<StreamRef*> m_streamRefs;
    long m_streamValues = 0;
    struct Failure {
        PF_Err err = PF_Err_NONE;
        long succeedingCalls = 0;  // served before the failures begin
    };
    std::map<std::string, Failure> m_failures;
    mutable std::vector<std::string> m_violations;
    EffectCaller m_effectCaller;
    ArbValueOps m_arb;
    std::map<PF_Handle, std::pair<EffectInstance*, A_long>> m_arbValues;
    int m_undoDepth = 0;
    bool m_journalOfEarlierGroup =
        false;  ///< the last step stays the last until the open group changes a stream
    long m_callSerial = 0;
    std::vector<UndoGroupRecord> m_undoGroups;
    /// The undo steps, oldest first: each keeps the streams it changed as they were before it.
    std::vector<UndoStep> m_undoSteps;
    std::string m_outermostGroupName;  ///< the last named outermost group: it names the steps it begins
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
    AEGP_CameraSuite2 m_camera;
};

}  // namespace aehost
