/*
 * Routes host UI events, one at a time, into a tree of UI elements. DispatchHostEvent refuses
 * re-entry through the busy flag and takes the tree lock. It then fills the shared event data and
 * lets PortEventReceiver pick a handler by event kind, while an EventEnd object answers the host
 * on every way out. The port owns the root element and shares a global data block with the tree;
 * that block points at the port's event data, its tree lock, the root and the current target
 * element. A left or right press sets the target, drags and wheel events keep it, and release
 * clears it.
 */
#include "ui/OXLD_UIPort.h"

#include "ui/OXBaseUIElement.h"

// Elements reach the event data and the tree lock only through these pointers, so the global data
// must be linked before any root is set.
OXLD_UIPort::OXLD_UIPort() {
    m_globalData.eventData = &m_eventData;
    m_globalData.treeLock = &m_treeLock;
}

// The tree goes before the event data its elements point to.
OXLD_UIPort::~OXLD_UIPort() {
    m_globalData.targetElement = nullptr;
    m_globalData.rootElement = nullptr;
    m_root.reset();
}

void OXLD_UIPort::SetRoot(std::unique_ptr<OXBaseUIElement> root) {
    // The target is cleared before the old tree is destroyed, so it never points into a deleted
    // element.
    m_globalData.targetElement = nullptr;
    m_root = std::move(root);
    m_globalData.rootElement = m_root.get();
}

// Non-blocking guard: a second caller gets false instead of waiting, which lets DispatchHostEvent
// drop an event that arrives while another is still being handled.
bool OXLD_UIPort::TryEnter() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_busy) return false;
    m_busy = true;
    return true;
}

void OXLD_UIPort::Leave() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_busy = false;
}

bool OXLD_UIPort::IsBusy() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_busy;
}

int OXLD_UIPort::PortEventReceiver() {
    // The refresh request is reset for each event; handlers set it again only when they change
    // something the host should redraw.
    m_eventData.refreshUiRequest = false;
    switch (m_eventData.kind) {
        case kUIEventActivate:
            doActivate();
            return 1;
        case kUIEventDeactivate:
            doDeactivate();
            return 1;
        case kUIEventDraw:
            EventDraw();
            return 1;
        case kUIEventMouseDown:
            // Only left and right presses reach the tree; any other button, such as the middle
            // one, returns 0 and nothing is hit-tested.
            if (m_eventData.mouseButton == kUIMouseLeft) return doMouseDown();
            if (m_eventData.mouseButton == kUIMouseRight) return doRightClick();
            return 0;
        case kUIEventMouseUp:
            return doMouseUp();
        case kUIEventMouseDrag:
            return doMouseDrag();
        case kUIEventMouseMove:
            return doMouseMove();
        case kUIEventMouseWheel:
            return doMouseWheel();
        case kUIEventSetCursor:
            return doSetCursor();
        case kUIEventKeyStart:
            return doKeyboardStartStuff();
        case kUIEventKeyEnd:
            return doKeyboardEndStuff();
        case kUIEventKeyOnce:
            return doKeyboardOnce();
        case kUIEventIdle:
            // Idle is the only kind whose handler result is also stored as the event result, which
            // HostOutFlags needs to report the event as handled.
            m_eventData.eventResult = doIdle();
            return m_eventData.eventResult;
        default:
            return 0;
    }
}

int OXLD_UIPort::doActivate() {
    if (Root() != nullptr) Root()->Activate();
    return 0;
}

int OXLD_UIPort::doDeactivate() {
    if (Root() != nullptr) Root()->Deactivate();
    return 0;
}

int OXLD_UIPort::doSetCursor() {
    if (Root() != nullptr) Root()->SetCursor();
    return 0;
}

int OXLD_UIPort::doMouseDown() {
    // The hit element becomes the target and stays so until doMouseUp; a press that misses every
    // element leaves the target null, and later drags go nowhere.
    m_globalData.targetElement = Root() != nullptr ? Root()->DetectHit(Point().x, Point().y) : nullptr;
    if (Target() != nullptr) Target()->MouseDown();
    m_eventData.refreshUiRequest = true;
    return 0;
}

int OXLD_UIPort::doRightClick() {
    m_globalData.targetElement = Root() != nullptr ? Root()->DetectHit(Point().x, Point().y) : nullptr;
    if (Target() != nullptr) Target()->MouseRightClick();
    m_eventData.refreshUiRequest = true;
    return 0;
}

int OXLD_UIPort::doMouseDrag() {
    // Drags have no hit test of their own: they go to the element captured by the press, even when
    // the pointer has left it.
    if (Target() != nullptr) Target()->MouseDrag();
    m_eventData.refreshUiRequest = true;
    return 0;
}

int OXLD_UIPort::doMouseWheel() {
    // The port's own handlers set a target only between a press and its release, so wheel input
    // reaches an element only while a press is in progress.
    if (Target() != nullptr) Target()->MouseWheel();
    m_eventData.refreshUiRequest = true;
    return 0;
}

int OXLD_UIPort::doMouseUp() {
    if (Target() != nullptr) Target()->MouseUp();
    // Clearing after MouseUp ends the capture; the next draw then hit-tests again instead of
    // keeping the released element as the target.
    m_globalData.targetElement = nullptr;
    m_eventData.refreshUiRequest = true;
    return 0;
}

int OXLD_UIPort::doMouseMove() {
    m_globalData.targetElement = Root() != nullptr ? Root()->DetectHit(Point().x, Point().y) : nullptr;
    if (Target() != nullptr) {
        Target()->MouseMove();
        m_eventData.refreshUiRequest = true;
    }
    // The hover target is cleared again at once; if it were left set, EventDraw would take it for
    // an element captured by a press.
    m_globalData.targetElement = nullptr;
    return 0;
}

int OXLD_UIPort::doKeyboardStartStuff() {
    m_eventData.refreshUiRequest = true;
    return 0;
}

int OXLD_UIPort::doKeyboardEndStuff() {
    return 0;
}

int OXLD_UIPort::doKeyboardOnce() {
    return 0;
}

int OXLD_UIPort::doIdle() {
    m_eventData.refreshUiRequest = true;
    m_eventData.redrawRequest = kUIRedrawUpdateNow;
    m_eventData.eventResult = 1;
    return 1;
}

int OXLD_UIPort::doWindowResize() {
    if (Root() != nullptr) Root()->WindowResize();
    m_eventData.eventResult = 1;
    return 1;
}

// While a click is in progress the captured element stays the target; otherwise the element under the
// pointer is the target for the draw, so that it can draw a hover state.
int OXLD_UIPort::EventDraw() {
    // With no tree there is nothing to draw, but 1 is still returned, as on every path.
    if (Root() == nullptr) return 1;
    if (Target() != nullptr) {
        Root()->Draw();
        return 1;
    }
    // Hit-testing costs one DetectHit per draw; the result lives only for this Draw call and is
    // cleared afterwards.
    m_globalData.targetElement = Root()->DetectHit(Point().x, Point().y);
    Root()->Draw();
    m_globalData.targetElement = nullptr;
    return 1;
}

int OXLD_EffectUIPort::EventDraw() {
    // When the drawing area changed since the last draw, the tree is resized first, so the draw
    // below already uses the new layout.
    if (EventData().areaChanged) doWindowResize();
    return OXLD_UIPort::EventDraw();
}

namespace {

// Runs the clean-up steps of an event on every path out.
class EventEnd {
  public:
    EventEnd(OXLD_UIPort& port, PF_InData* in, PF_OutData* out, PF_EventExtra* extra,
             const std::function<void()>& cleanUp)
        : m_port(port), m_in(in), m_out(out), m_extra(extra), m_cleanUp(cleanUp) {}
    // The destructor runs the caller's clean-up first and then answers the host. The host is
    // answered even when clean-up throws and even when the dispatch returns early or an exception
    // leaves it.
    ~EventEnd() {
        try {
            if (m_cleanUp) m_cleanUp();
        } catch (...) {
            // An exception is already on its way, or the event is over: nothing left to answer.
        }
        // Called last, while DispatchHostEvent still holds the tree lock and the busy flag: locals
        // are destroyed in reverse order, so this runs before either is released.
        OX_AeEffectEndUIdata(m_in, m_out, m_extra, &m_port.EventData());
    }
    EventEnd(const EventEnd&) = delete;
    EventEnd& operator=(const EventEnd&) = delete;

  private:
    OXLD_UIPort& m_port;
    PF_InData* m_in;
    PF_OutData* m_out;
    PF_EventExtra* m_extra;
    // Only a reference is kept; this works because the function object is a parameter of
    // DispatchHostEvent, which outlives the EventEnd local.
    const std::function<void()>& m_cleanUp;
};

}  // namespace

PortDispatch DispatchHostEvent(OXLD_UIPort& port, PF_InData* in_data, PF_OutData* out_data,
                               PF_EventExtra* extra, UIGlobalSetupData* setup,
                               const std::function<void()>& prepare, const std::function<void()>& cleanUp) {
    // A re-entrant event returns before the event data is touched or the host is answered, so the
    // event in progress keeps its state.
    PortBusyScope busy(port);
    if (!busy.Entered()) return PortDispatch::kDropped;
    std::lock_guard<std::mutex> tree(port.TreeLock());
    // Created after the tree lock and before the event data is filled, so every later return,
    // including the out-of-range one, still goes through the host answer.
    EventEnd end(port, in_data, out_data, extra, cleanUp);
    OX_AeEffectInitUIdata(in_data, out_data, extra, setup, &port.EventData());
    // An event outside the host's range reaches neither the preparation nor the tree.
    if (port.EventData().outsideRange) return PortDispatch::kDispatched;
    // The preparation runs with the event data already filled and under the tree lock, so it can
    // read the event and change the tree before the handler runs.
    if (prepare) prepare();
    // The handler's return value is not used here; what the host sees comes from the requests left
    // in the event data.
    port.PortEventReceiver();
    return PortDispatch::kDispatched;
}
