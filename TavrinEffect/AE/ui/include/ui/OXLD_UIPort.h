#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "ui/OX_UIGlobalData.h"
#include "ui/UIeventData.h"

class OXBaseUIElement;

/// The bridge between one custom-UI area of the host and one element tree: it owns the tree's global
/// data, its event data and (through the subclass) the root element, and turns each event into one call
/// on the tree. One event at a time: an event that finds the port busy is dropped. Host UI thread; only
/// the busy flag may be probed from another thread.
class OXLD_UIPort {
  public:
    OXLD_UIPort();
    virtual ~OXLD_UIPort();
    OXLD_UIPort(const OXLD_UIPort&) = delete;
    OXLD_UIPort& operator=(const OXLD_UIPort&) = delete;

    /// Clears `refreshUiRequest`, then dispatches on the event data's kind. Activate, deactivate and draw
    /// answer 1; idle stores its answer in `eventResult`; unknown kinds answer 0.
    virtual int PortEventReceiver();
    virtual int doActivate();
    virtual int doDeactivate();
    virtual int doMouseDrag();
    virtual int doMouseWheel();
    virtual int doMouseMove();
    virtual int doMouseDown();
    virtual int doMouseUp();
    virtual int doSetCursor();
    virtual int doRightClick();
    virtual int doKeyboardStartStuff();
    virtual int doKeyboardEndStuff();
    virtual int doKeyboardOnce();
    virtual int doIdle();
    virtual int doWindowResize();
    virtual int EventDraw();

    /// Marks the port busy; false (and nothing changes) when it already is. Thread-safe.
    bool TryEnter();
    /// Clears the busy flag. Thread-safe.
    void Leave();
    bool IsBusy() const;

    OX_UIGlobalData& GlobalData() { return m_globalData; }
    UIeventData& EventData() { return m_eventData; }
    OXBaseUIElement* Root() const { return m_globalData.rootElement; }
    OXBaseUIElement* Target() const { return m_globalData.targetElement; }
    /// Held by the UI thread around each event: other threads (the pointer sampler's click judgement)
    /// read the tree only with it held.
    std::mutex& TreeLock() { return m_treeLock; }

  protected:
    /// Takes ownership of the root element of the port's tree.
    void SetRoot(std::unique_ptr<OXBaseUIElement> root);
    OX_WindowPoint Point() const { return m_eventData.windowPoint; }

  private:
    UIeventData m_eventData;
    OX_UIGlobalData m_globalData;
    std::unique_ptr<OXBaseUIElement> m_root;
    bool m_busy = false;
    mutable std::mutex m_mutex;
    std::mutex m_treeLock;
};

/// A port of the effect: before drawing, a changed drawing area resizes the tree first.
class OXLD_EffectUIPort : public OXLD_UIPort {
  public:
    int EventDraw() override;
};

/// Holds a port busy for one event; `Entered` is false when the port was already busy (the event is
/// then dropped). The flag is cleared on every path out, exceptions included.
class PortBusyScope {
  public:
    explicit PortBusyScope(OXLD_UIPort& port) : m_port(port), m_entered(port.TryEnter()) {}
    ~PortBusyScope() {
        if (m_entered) m_port.Leave();
    }
    PortBusyScope(const PortBusyScope&) = delete;
    PortBusyScope& operator=(const PortBusyScope&) = delete;
    bool Entered() const { return m_entered; }

  private:
    OXLD_UIPort& m_port;
    bool m_entered;
};

/// What `DispatchHostEvent` did with an event.
enum class PortDispatch { kDropped, kDispatched };

/// One host event through a port: busy flag, `OX_AeEffectInitUIdata`, `prepare` (the per-event record),
/// `PortEventReceiver`, `cleanUp`, `OX_AeEffectEndUIdata`, busy flag cleared. `cleanUp` and the end of the
/// event data run even when an earlier step throws; the exception then goes on to the caller.
PortDispatch DispatchHostEvent(OXLD_UIPort& port, PF_InData* in_data, PF_OutData* out_data,
                               PF_EventExtra* extra, UIGlobalSetupData* setup,
                               const std::function<void()>& prepare = {},
                               const std::function<void()>& cleanUp = {});
