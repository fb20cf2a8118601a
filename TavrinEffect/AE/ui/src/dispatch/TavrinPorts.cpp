/*
 * Implements the ports. The base port owns its data record, records that record and the basic
 * suite in its global UI data, and builds its root tree. A tool host can be attached to a port
 * and, separately, exposed to the tree through the global data. The composition port adds idle,
 * mouse-move and request handling and sends each request to every element of the tree.
 * EffectWindowPorts holds one port per effect-controls parameter and finds a port by its parameter
 * position.
 */
#include "ui/TavrinPorts.h"

#include "ParamPositions.h"
#include "TavrinMainCompUI.h"
#include "ui/OXBaseUIElement.h"

TavrinPort::TavrinPort(TavrinPortKind kind, const SPBasicSuite* basicSuite, const PortRootMaker& rootMaker)
    : m_kind(kind), m_portData(std::make_unique<TavrinPortData>()) {
    // The suite and the record must be in the global data before the root is made, because the
    // root maker receives that global data.
    GlobalData().basicSuite = basicSuite;
    GlobalData().portData = m_portData.get();
    SetRoot(rootMaker ? rootMaker(&GlobalData()) : MakePortRoot(kind, &GlobalData()));
}

TavrinPort::~TavrinPort() {
    // The tree is torn down in the destructor body, while members such as the port data and the
    // tool host still exist.
    SetRoot(nullptr);
}

void TavrinPort::SetToolHost(std::unique_ptr<TavrinToolHost> host) {
    // The global pointer is cleared only if it points at the host being replaced, so no element is
    // left holding a deleted host.
    if (GlobalData().toolHost == m_toolHost.get()) GlobalData().toolHost = nullptr;
    m_toolHost = std::move(host);
}

void TavrinPort::ExposeToolHost(bool exposed) {
    // Ownership and exposure are separate: the port keeps its host, but elements see it only while
    // it is exposed.
    GlobalData().toolHost = exposed ? m_toolHost.get() : nullptr;
}

namespace {

PortRootMaker CompRootMaker(const CompBrushMaker& brushMaker) {
    if (!brushMaker) return {};
    // brushMaker is captured by reference, which is sound only because the returned maker is
    // called within the TavrinPort constructor, while the caller's maker still exists.
    return [&brushMaker](OX_UIGlobalData* globalData) -> std::unique_ptr<OXBaseUIElement> {
        return std::make_unique<TavrinMainCompUI>(globalData, brushMaker(globalData));
    };
}

}  // namespace

TavrinCompPort::TavrinCompPort(const SPBasicSuite* basicSuite, const CompBrushMaker& brushMaker)
    : TavrinPort(TavrinPortKind::kComp, basicSuite, CompRootMaker(brushMaker)) {}

int TavrinCompPort::PortEventReceiver() {
    // While a clone grab waits for its offset, the event is consumed here with result 1 and never
    // reaches the base receiver.
    if (m_cloneGrabPending && PortData().cloneOffsetPending != 0) {
        EventData().eventResult = 1;
        return 1;
    }
    return OXLD_EffectUIPort::PortEventReceiver();
}

bool TavrinCompPort::MayRefreshAfter(OX_ClockSeconds delay) {
    // True when more than delay seconds have passed since the last draw ended; this spaces out
    // refresh requests.
    return OX_GetSystemTimeAsSecondsWithMiliseconds() - EventData().lastDrawEnd > delay;
}

TavrinRenderActivity TavrinCompPort::ProbeRenders() const {
    return m_renderProbe ? m_renderProbe() : TavrinRenderActivity::kIdle;
}

// The UI thread never waits behind a render, nor re-enters a render of its own: while one runs, Fast
// Preview leaves the idle call unhandled, and other modes answer what the event holds.
int TavrinCompPort::doIdle() {
    constexpr std::int32_t kFastPreview = 1;
    switch (ProbeRenders()) {
        case TavrinRenderActivity::kBusy:
            if (PortData().paintMode == kFastPreview) EventData().eventResult = 0;
            return EventData().eventResult;
        // A render held by this same thread gets result 0, and the tree is not touched.
        case TavrinRenderActivity::kLockedByThisThread:
            EventData().eventResult = 0;
            return 0;
        case TavrinRenderActivity::kIdle:
            break;
    }
    // Only with no render running does the tree get its idle call, followed by a refresh request
    // once enough time has passed since the last draw.
    if (Root() != nullptr) Root()->Idle();
    if (MayRefreshAfter(kIdleRefreshDelay)) EventData().refreshUiRequest = true;
    EventData().eventResult = 1;
    return 1;
}

int TavrinCompPort::doMouseMove() {
    const bool refresh = MayRefreshAfter(kMoveRefreshDelay);
    // The hit element is the target only while its MouseMove runs; it is cleared afterwards so
    // that no later call sees a stale target.
    GlobalData().targetElement = Root() != nullptr ? Root()->DetectHit(Point().x, Point().y) : nullptr;
    if (Target() != nullptr) Target()->MouseMove();
    GlobalData().targetElement = nullptr;
    if (refresh) EventData().refreshUiRequest = true;
    return 0;
}

namespace {

// The request reaches every element of the tree, wherever the brush element sits.
void SendToTree(BasicDataFacilities& node, void* request) {
    // Nodes that are not UI elements are still walked for their children.
    if (auto* element = dynamic_cast<OXBaseUIElement*>(&node)) element->NonEventCall(request);
    for (std::int32_t i = 0; i < node.ChildCount(); ++i) SendToTree(*node.Child(i), request);
}

}  // namespace

void TavrinCompPort::SendToElements(std::int32_t request) {
    if (Root() != nullptr) SendToTree(*Root(), &request);
}

void TavrinCompPort::ForceStrokeCureInternal() {
    SendToElements(kStrokeCureCall);
}

void TavrinCompPort::ForceStrokeCure(PF_InData* in_data, PF_OutData* out_data,
                                     const std::function<void()>& prepare,
                                     const std::function<void()>& cleanUp) {
    SendPrepared(kStrokeCureCall, in_data, out_data, prepare, cleanUp);
}

void TavrinCompPort::LeaveBrush(PF_InData* in_data, PF_OutData* out_data,
                                const std::function<void()>& prepare, const std::function<void()>& cleanUp) {
    SendPrepared(kBrushLeaveCall, in_data, out_data, prepare, cleanUp);
}

// The request reaches the tree at once when the port is inside an event of this very call, otherwise
// around a preparation of the caller's.
void TavrinCompPort::SendPrepared(std::int32_t request, PF_InData* in_data, PF_OutData* out_data,
                                  const std::function<void()>& prepare,
                                  const std::function<void()>& cleanUp) {
    const TavrinPortData& data = PortData();
    // The same in/out data and a set effect mean the port is already inside this call's event, so
    // neither the preparation nor the clean-up runs.
    if (data.in_data == in_data && data.out_data == out_data && data.effect != nullptr) {
        SendToElements(request);
        return;
    }
    if (prepare) prepare();
    // The guard runs cleanUp on every exit after prepare, including when an element throws.
    struct CleanUp {
        const std::function<void()>& run;
        ~CleanUp() {
            if (run) run();
        }
    } cleanUpOnExit{cleanUp};
    SendToElements(request);
}

namespace {

// The effect-controls parameters served by a port, in the set's order of ports.
constexpr std::int32_t kPortParams[EffectWindowPorts::kCount] = {
    tavrin::kParamError,
    tavrin::kParamNewVersionNotification,
    tavrin::kParamFrameLocation,
    tavrin::kParamUniversalBrushFolder,
    tavrin::kParamBrushes,
    tavrin::kParamPaintTools,
    tavrin::kParamGlimmetPaintTools,
    0,  // the advanced glimmet toolbox: no parameter leads to it
};

}  // namespace

EffectWindowPorts::EffectWindowPorts(const SPBasicSuite* basicSuite)
    : m_ports{std::make_shared<MPWarningParamPort>(basicSuite),
              std::make_shared<ProductUpdateCheckerParamPort>(basicSuite),
              std::make_shared<CachePathParamPort>(basicSuite),
              std::make_shared<BrushPathParamPort>(basicSuite),
              std::make_shared<TavrinGalleryPort>(basicSuite),
              std::make_shared<TavrinFrameToolboxPort>(basicSuite),
              std::make_shared<TavrinGlimmetToolboxPort>(basicSuite),
              std::make_shared<TavrinAdvancedGlimmetToolboxPort>(basicSuite)} {}

std::shared_ptr<TavrinPort> EffectWindowPorts::PortForParam(std::int32_t position) const {
    // Zero and negative positions never match, so the advanced glimmet toolbox, listed under 0, is
    // never returned by lookup. For example, kParamBrushes matches index 4 and yields the gallery
    // port.
    if (position <= 0) return nullptr;
    for (std::size_t i = 0; i < kCount; ++i) {
        if (kPortParams[i] == position) return m_ports[i];
    }
    return nullptr;
}
