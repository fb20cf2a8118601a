// The effect's custom-UI event handler: keeps the ports of each host context, hands each event to the
// right port, and then runs what belongs to no element: the keyframe supervisors on idle and the keyboard
// shortcuts on a key press.
#include <memory>

#include "TavrinSuiteHandler.h"
#include "ae/AEGP_SuiteHandler.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinArbHandlers.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinPanelExchange.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/Tavrin_global_access.h"
#include "ui/EffectParamStreams.h"
#include "ui/KeyframeSupervisor.h"
#include "ui/PortKeyInfo.h"
#include "ui/TavrinCompBrushEffect.h"
#include "ui/TavrinContextState.h"
#include "ui/TavrinEventDispatch.h"
#include "ui/TavrinPortToolHost.h"
#include "ui/TavrinPorts.h"
#include "ui/TavrinShortcuts.h"
#include "ui/Tavrin_UI.h"

namespace {

// Everything one event needs of the host and the instance.
struct EventCall {
    PF_InData* in;
    PF_OutData* out;
    PF_EventExtra* extra;
    PF_Context& context;
    my_global_data* global;
    SequenceDataVars* block;
};

void ClearCompPort(EventCall& call) {
    if (call.block != nullptr) call.block->compPort = nullptr;
}

void TellNoStrokeInProgress(PF_InData* in) {
    WithTavrinSuite(in->pica_basicP,
                    [](const AEGP_TavrinSuite1& suite) { suite.StrokeInProgressSet(false, nullptr); });
}

// The brush of new composition windows.
CompBrushMaker CompBrush() {
    return EffectCompBrushMaker();
}

void LeaveCompBrush(EventCall& call);

void CloseContext(EventCall& call) {
    CloseContextState(call.context);
    if (IsCompOrLayerWindow(call.context.w_type)) {
        ClearCompPort(call);
        TellNoStrokeInProgress(call.in);
    }
}

// Step 2: contexts. False when the event closed its context and nothing more happens. The closing
// window's brush is left first (its error reaches the host); the context closes whatever it says.
bool KeepContext(EventCall& call) {
    const PF_EventType type = call.extra->e_type;
    if (type == PF_Event_CLOSE_CONTEXT) {
        try {
            LeaveCompBrush(call);
        } catch (...) {
            CloseContext(call);
            throw;
        }
        CloseContext(call);
        return false;
    }
    if (type == PF_Event_NEW_CONTEXT) OpenContextState(call.context, call.in->pica_basicP, CompBrush());
    return true;
}

// Step 3: the port of the event, or null.
std::shared_ptr<TavrinPort> ChoosePort(EventCall& call) {
    if (call.block == nullptr) return nullptr;
    if (IsCompOrLayerWindow(call.context.w_type)) {
        std::shared_ptr<TavrinCompPort> port = CompPortOf(call.context);
        call.block->compPort = port.get();
        return port;
    }
    if (call.extra->effect_win.area != PF_EA_CONTROL) return nullptr;
    return EffectPortOf(call.context, call.extra->effect_win.index);
}

class PortPreparation;

// Prepares the instance's composition port around a stroke cure asked from outside that port's own
// event (a shortcut, a tool button of the effect controls), and cleans it up after.
class CompPortPreparer {
  public:
    explicit CompPortPreparer(EventCall& call) : m_call(call) {}
    ~CompPortPreparer();
    CompPortPreparer(const CompPortPreparer&) = delete;
    CompPortPreparer& operator=(const CompPortPreparer&) = delete;
    void Prepare();
    void CleanUp();

  private:
    EventCall& m_call;
    std::unique_ptr<PortPreparation> m_preparation;
};

// The kinds of a click, whose button reads as the left one when the event gave none.
constexpr int kFirstClickKind = kUIEventMouseDown;
constexpr int kLastClickKind = 8;

// The per-event record of a port for one host call: filled by `PrepPortData`, cleared by `CleanUpPortData`
// (the record's own call context joins here with the per-call context).
class PortPreparation {
  public:
    PortPreparation(TavrinPort& port, EventCall& call)
        : m_port(port), m_call(call), m_suites(call.in->pica_basicP), m_effect(call.in->pica_basicP) {}

    // The caller's context brings the render data up to date; the record's own context goes with the
    // elements.
    void PrepPortData() {
        m_effect.GetCurrent(m_call.in);
        FillKeyInfoBasicData(m_call.in, m_call.out, m_callerKey);
        m_callerKey.effect = m_effect.effect;
        m_callerKey.hostExtra = m_call.extra;
        MarkUIEventKeyInfo(m_callerKey);
        DeserializeData(m_callerKey);
        TavrinPortData& data = m_port.PortData();
        data.in_data = m_call.in;
        data.out_data = m_call.out;
        data.extra = m_call.extra;
        data.sessionBlock = m_call.block;
        data.icons = &m_call.global->toolIcons;
        data.effect = m_effect.effect;
        data.suites = &m_suites;
        data.layer = nullptr;
        m_suites.Get<AEGP_PFInterfaceSuite1>().AEGP_GetEffectLayer(m_call.in->effect_ref, &data.layer);
        EffectParamStreams params(m_call.in, m_suites, m_effect.effect);
        ReadPortParams(data, params);
        FillKeyInfoBasicData(m_call.in, m_call.out, m_recordKey);
        m_recordKey.effect = m_effect.effect;
        m_recordKey.hostExtra = m_call.extra;
        TakePortBrush(data, m_recordKey);
        data.keyInfo = &m_recordKey;
        ShowToolHost();
    }
    void CleanUpPortData() {
        HideToolHost();
        TavrinPortData& data = m_port.PortData();
        if (data.keyInfo != nullptr) EndUndoGroup(m_recordKey);
        DisposeKeyInfoBasicData(m_call.in, m_recordKey);
        DisposeKeyInfoBasicData(m_call.in, m_callerKey);
        m_callerKey.effect = nullptr;
        m_recordKey.effect = nullptr;
        data.keyInfo = nullptr;
        data.effect = nullptr;
        data.suites = nullptr;
        m_effect.Release();
    }

  private:
    // The port's buttons reach the effect through its tool host only while the record is filled.
    void ShowToolHost() {
        if (m_port.ToolHost() == nullptr) m_port.SetToolHost(std::make_unique<TavrinPortToolHost>(m_port));
        if (auto* host = dynamic_cast<TavrinPortToolHost*>(m_port.ToolHost()))
            host->SetCompPortPreparation([this] { m_compPreparer.Prepare(); },
                                         [this] { m_compPreparer.CleanUp(); });
        m_port.ExposeToolHost(true);
    }
    void HideToolHost() {
        m_port.ExposeToolHost(false);
        if (auto* host = dynamic_cast<TavrinPortToolHost*>(m_port.ToolHost()))
            host->SetCompPortPreparation({}, {});
    }

    TavrinPort& m_port;
    EventCall& m_call;
    AEGP_SuiteHandler m_suites;
    OX_AE_EffectObj m_effect;
    KeyInfo m_callerKey;
    KeyInfo m_recordKey;
    CompPortPreparer m_compPreparer{m_call};
};

// What the composition port's idle call reads of the instance's render data.
TavrinRenderActivity RenderActivityOf(const SequenceDataVars& block) {
    TavrinRenderData* renderData = block.renderData;
    if (renderData == nullptr || renderData == kDeadRenderData) return TavrinRenderActivity::kIdle;
    if (renderData->RenderBusy()) return TavrinRenderActivity::kBusy;
    if (renderData->StateLockedByThisThread()) return TavrinRenderActivity::kLockedByThisThread;
    return TavrinRenderActivity::kIdle;
}

CompPortPreparer::~CompPortPreparer() {
    CleanUp();
}

void CompPortPreparer::Prepare() {
    TavrinCompPort* port = m_call.block != nullptr ? m_call.block->compPort : nullptr;
    if (port == nullptr) return;
    m_preparation = std::make_unique<PortPreparation>(*port, m_call);
    m_preparation->PrepPortData();
}

void CompPortPreparer::CleanUp() {
    if (m_preparation == nullptr) return;
    m_preparation->CleanUpPortData();
    m_preparation.reset();
}

// Step 4.
void DispatchToPort(TavrinPort& port, EventCall& call) {
    PortPreparation preparation(port, call);
    if (auto* comp = dynamic_cast<TavrinCompPort*>(&port)) {
        comp->SetCloneGrabPending(call.block->pendingCloneGrab != 0);
        comp->SetRenderProbe([block = call.block] { return RenderActivityOf(*block); });
    }
    UIeventData& data = port.EventData();
    const auto prepare = [&] {
        preparation.PrepPortData();
        if (data.kind >= kFirstClickKind && data.kind <= kLastClickKind && data.mouseButton == 0)
            data.mouseButton = kUIMouseLeft;
    };
    const auto cleanUp = [&] {
        if (data.forceRenderRequest && call.global->stateArbHandler != nullptr)
            call.global->stateArbHandler->skipFlatten = true;
        preparation.CleanUpPortData();
    };
    DispatchHostEvent(port, call.in, call.out, call.extra, call.global->uiGlobalSetup.get(), prepare,
                      cleanUp);
}

// Step 5: whether this very instance is painting.
bool ThisInstancePaints(PF_InData* in) {
    bool inProgress = false;
    OX_AE_EffectIdentifier painter{};
    const bool asked = [&] {
        TavrinSuiteHandler suite(in->pica_basicP);
        return suite.With(
            [&](const AEGP_TavrinSuite1& table) { table.StrokeInProgressGet(inProgress, painter); });
    }();
    return asked && inProgress && painter == OX_GetSelfIdentifier(in);
}

// Step 6.
void RunKeyframeChecks(EventCall& call) {
    for (auto* supervisor : {call.block->paintKeysSupervisor.get(), call.block->fillKeysSupervisor.get()}) {
        if (supervisor != nullptr) supervisor->LaunchCheck(call.in, false);
    }
}

// Ends the stroke of the instance's composition port, preparing that port when the event is not its own.
void CureCompStroke(EventCall& call) {
    TavrinCompPort* port = call.block != nullptr ? call.block->compPort : nullptr;
    if (port == nullptr) return;
    CompPortPreparer preparer(call);
    port->ForceStrokeCure(
        call.in, call.out, [&] { preparer.Prepare(); }, [&] { preparer.CleanUp(); });
}

// A stroke the closing window's brush keeps is stored now, or given up with the host's error: the brush
// and its raster go with the window.
void LeaveCompBrush(EventCall& call) {
    std::shared_ptr<TavrinCompPort> port = CompPortOf(call.context);
    if (port == nullptr || call.block == nullptr) return;
    call.block->compPort = port.get();  // the preparation prepares the block's port
    CompPortPreparer preparer(call);
    port->LeaveBrush(
        call.in, call.out, [&] { preparer.Prepare(); }, [&] { preparer.CleanUp(); });
}

ShortcutServices MakeShortcutServices(EventCall& call, AEGP_EffectRefH effect) {
    ShortcutServices services;
    services.cureStroke = [&call] { CureCompStroke(call); };
    services.discardCachedFrames = [&call, effect] { DiscardCachedFrames(call.in, effect); };
    services.syncTool = [&call, effect] {
        if (call.block != nullptr) SyncToolData(call.in, *call.block, effect);
    };
    return services;
}

// Step 7: the keyboard shortcuts.
void RunShortcuts(EventCall& call) {
    const std::int32_t key = SortKeyCode(call.extra->u.key_down.key_code);
    KeyRepeatRecord* record = KeyRepeatOf(call.context);
    if (key == 0 || record == nullptr) return;
    const bool fresh =
        TakeKeyPress(*record, key, call.extra->u.key_down.when, OX_GetSystemTimeAsSecondsWithMiliseconds());
    UIModifiers modifiers{};
    const UIGlobalSetupData* setup = call.global->uiGlobalSetup.get();
    SortModifiers(call.extra->u.key_down.modifiers, &modifiers,
                  setup != nullptr ? setup->platformInput : nullptr);
    const KeyboardShortcutDef* entry = call.global->shortcuts.Find(key, modifiers);
    const ShortcutOutcome outcome = DecideShortcut(entry, fresh);
    if (outcome.runAction) {
        AEGP_SuiteHandler suites(call.in->pica_basicP);
        OX_AE_EffectObj effect(call.in->pica_basicP);
        effect.GetCurrent(call.in);
        EffectParamStreams params(call.in, suites, effect.effect);
        RunShortcutAction(entry->op, params, MakeShortcutServices(call, effect.effect));
    }
    call.out->out_flags |= outcome.outFlags;
    call.extra->evt_out_flags |= outcome.eventOutFlags;
}

}  // namespace

PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*,
                   PF_EventExtra* extra) {
    if (in_data == nullptr || extra == nullptr || extra->contextH == nullptr || *extra->contextH == nullptr)
        return PF_Err_NONE;
    if (CheckIllegalLayer(in_data)) {
        extra->evt_out_flags = 0;
        return PF_Err_NONE;
    }
    LockedGlobalData global(in_data);
    if (global.Get() == nullptr) return PF_Err_NONE;
    EventCall call{in_data,           out_data,     extra,
                   **extra->contextH, global.Get(), FindSessionBlock(in_data, *global.Get())};
    if (!KeepContext(call)) return PF_Err_NONE;
    if (std::shared_ptr<TavrinPort> port = ChoosePort(call)) DispatchToPort(*port, call);
    if (call.block == nullptr) return PF_Err_NONE;
    const PF_EventType type = extra->e_type;
    if (type != PF_Event_IDLE && type != PF_Event_KEYDOWN) return PF_Err_NONE;
    if (type == PF_Event_IDLE && !ThisInstancePaints(in_data)) RunKeyframeChecks(call);
    if (type == PF_Event_KEYDOWN && call.block->compPort != nullptr) RunShortcuts(call);
    return PF_Err_NONE;
}
