// The effect's ports: one composition-window port per composition or layer window context, and one set
// of eight effect-controls ports per effect-controls context. Each owns its tree's root and the
// per-event record its elements read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "TavrinToolHost.h"
#include "ui/OXLD_UIPort.h"
#include "ui/TavrinPortData.h"

struct SPBasicSuite;
class TavrinCompBrushElement;

/// Which tree a port carries.
enum class TavrinPortKind : int {
    kComp,
    kMPWarning,
    kProductUpdateChecker,
    kCachePath,
    kBrushPath,
    kGallery,
    kFrameToolbox,
    kGlimmetToolbox,
    kAdvancedGlimmetToolbox,
};

/// The root element of a port's tree (see TavrinPortRoots.cpp: one row per kind).
std::unique_ptr<OXBaseUIElement> MakePortRoot(TavrinPortKind kind, OX_UIGlobalData* globalData);

/// Makes a port's root in place of MakePortRoot.
using PortRootMaker = std::function<std::unique_ptr<OXBaseUIElement>(OX_UIGlobalData*)>;
/// Makes the brush element of a composition window. The effect gives one (its brush reaches the host);
/// without one the window's tree is MakePortRoot's.
using CompBrushMaker = std::function<std::unique_ptr<TavrinCompBrushElement>(OX_UIGlobalData*)>;

/// What every element of the composition tree receives through `NonEventCall` (a pointer to this value)
/// when the port asks the brush element to end its stroke.
inline constexpr std::int32_t kStrokeCureCall = 0x53435552;  // 'SCUR'
/// NonEventCall request to the composition port's elements: the window closes, and a stroke the brush keeps
/// unstored is stored now or given up.
inline constexpr std::int32_t kBrushLeaveCall = 0x424C4556;  // 'BLEV'

/// What the composition port's idle call learns of the instance's renders, without waiting.
enum class TavrinRenderActivity : int {
    kIdle,                ///< no render runs, or one runs on another thread
    kBusy,                ///< a render of the instance runs (its render-busy flags)
    kLockedByThisThread,  ///< the render lock is held by a render of the calling thread
};

/// What every port of the effect shares: its kind's root, its per-event record and the tool host its
/// tree's buttons ask.
class TavrinPort : public OXLD_EffectUIPort {
  public:
    TavrinPort(TavrinPortKind kind, const SPBasicSuite* basicSuite, const PortRootMaker& rootMaker = {});
    /// The tree goes first: its elements read the port data until they are gone.
    ~TavrinPort() override;
    TavrinPortKind Kind() const { return m_kind; }
    TavrinPortData& PortData() { return *m_portData; }

    /// The port's tool host, made by the effect's dispatcher (it reaches the host); null until then.
    TavrinToolHost* ToolHost() const { return m_toolHost.get(); }
    void SetToolHost(std::unique_ptr<TavrinToolHost> host);
    /// Lets the tree's buttons reach the tool host (while an event is prepared) or takes it away.
    void ExposeToolHost(bool exposed);

  private:
    TavrinPortKind m_kind;
    std::unique_ptr<TavrinPortData> m_portData;
    std::unique_ptr<TavrinToolHost> m_toolHost;
};

/// The port of a composition or layer window.
class TavrinCompPort : public TavrinPort {
  public:
    /// The composition port marks a move for redrawing only this long after the last draw ended...
    static constexpr OX_ClockSeconds kMoveRefreshDelay = 0.01;
    /// ...and an idle call only this long after it.
    static constexpr OX_ClockSeconds kIdleRefreshDelay = 0.05;

    /// With a brush maker the tree is the composition root over that brush and the toolbox.
    explicit TavrinCompPort(const SPBasicSuite* basicSuite, const CompBrushMaker& brushMaker = {});

    /// While a picked clone source waits for its composition-buffer grab, every event is swallowed.
    int PortEventReceiver() override;
    int doIdle() override;
    int doMouseMove() override;

    /// Ends the brush element's stroke now: at once when the port is inside an event of this very call,
    /// otherwise around a preparation of its own (`prepare` and `cleanUp`, made by the caller).
    void ForceStrokeCure(PF_InData* in_data, PF_OutData* out_data, const std::function<void()>& prepare,
                         const std::function<void()>& cleanUp);
    /// Ends the brush element's stroke without preparing the port.
    void ForceStrokeCureInternal();
    /// Before the window closes: the brush element stores the stroke it keeps, or gives it up and throws
    /// the host's error. Prepared as ForceStrokeCure is.
    void LeaveBrush(PF_InData* in_data, PF_OutData* out_data, const std::function<void()>& prepare,
                    const std::function<void()>& cleanUp);

    /// Whether the session block waits for a clone-source grab (set by the dispatcher before each event).
    void SetCloneGrabPending(bool pending) { m_cloneGrabPending = pending; }
    /// How the idle call probes the instance's renders (set by the dispatcher before each event; none:
    /// no render runs).
    void SetRenderProbe(std::function<TavrinRenderActivity()> probe) { m_renderProbe = std::move(probe); }

  private:
    void SendPrepared(std::int32_t request, PF_InData* in_data, PF_OutData* out_data,
                      const std::function<void()>& prepare, const std::function<void()>& cleanUp);
    void SendToElements(std::int32_t request);
    bool MayRefreshAfter(OX_ClockSeconds delay);
    TavrinRenderActivity ProbeRenders() const;

    bool m_cloneGrabPending = false;
    std::function<TavrinRenderActivity()> m_renderProbe;
};

/// A port of the effect controls; the eight kinds differ only in the tree their root maker builds.
template <TavrinPortKind K>
class TavrinParamPort : public TavrinPort {
  public:
    explicit TavrinParamPort(const SPBasicSuite* basicSuite) : TavrinPort(K, basicSuite) {}
};

using MPWarningParamPort = TavrinParamPort<TavrinPortKind::kMPWarning>;
using ProductUpdateCheckerParamPort = TavrinParamPort<TavrinPortKind::kProductUpdateChecker>;
using CachePathParamPort = TavrinParamPort<TavrinPortKind::kCachePath>;
using BrushPathParamPort = TavrinParamPort<TavrinPortKind::kBrushPath>;
using TavrinGalleryPort = TavrinParamPort<TavrinPortKind::kGallery>;
using TavrinFrameToolboxPort = TavrinParamPort<TavrinPortKind::kFrameToolbox>;
using TavrinGlimmetToolboxPort = TavrinParamPort<TavrinPortKind::kGlimmetToolbox>;
using TavrinAdvancedGlimmetToolboxPort = TavrinParamPort<TavrinPortKind::kAdvancedGlimmetToolbox>;

/// The eight ports of one effect-controls context, made and destroyed together.
class EffectWindowPorts {
  public:
    static constexpr std::size_t kCount = 8;

    explicit EffectWindowPorts(const SPBasicSuite* basicSuite);

    /// The port of the effect-controls parameter at `position`, or null where no port serves it.
    /// Shared so that a dispatch keeps its port alive when the context closes during the event.
    std::shared_ptr<TavrinPort> PortForParam(std::int32_t position) const;
    TavrinPort& At(std::size_t index) const { return *m_ports[index]; }

  private:
    std::array<std::shared_ptr<TavrinPort>, kCount> m_ports;
};
