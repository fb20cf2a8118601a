// One smart render of an effect instance in the headless host: the pre-render and render extras with
// their checkout callbacks. Layers are read from the footage of their source items (RenderSuites):
// the input is the instance's own layer, a layer parameter names a layer of the same composition by its
// ID (0: none). Result rectangles are the request cut to the layer at the down-sample; pixel worlds have
// the result's size, rows padded, and their origin at its corner. Every world is given back when the
// session ends; misuse is recorded.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ae/AE_ChannelSuite.h"
#include "ae/AE_SmartRender.h"
#include "aehost/AeHost.h"

namespace aehost {

class SmartRenderSession {
  public:
    struct Settings {
        PF_Rect request{0, 0, 0, 0};  ///< empty: the whole layer
        AEGP_WorldType depth = AEGP_WorldType_8;
        A_long downsample = 1;   ///< both axes
        A_long downsampleY = 0;  ///< the y axis when not 0
        A_Time time{0, 1};
        A_long failingPixels =
            -1;  ///< a checkout identifier whose pixels the host fails to give (out of memory)
        int outputFill =
            -1;  ///< a byte every byte of the output world starts as (a host gives it uncleared); -1: zeros
    };
    /// What a checkout recorded.
    struct Checkout {
        PF_ParamIndex index;
        A_long time;
        A_long timeStep;
        A_u_long timeScale;
        PF_CheckoutResult result;
        PF_EffectWorld* pixels = nullptr;
    };

    SmartRenderSession(AeHost& host, EffectInstance& instance, const Settings& settings);
    ~SmartRenderSession();
    SmartRenderSession(const SmartRenderSession&) = delete;
    SmartRenderSession& operator=(const SmartRenderSession&) = delete;

    PF_PreRenderExtra* PreRenderExtra() { return &m_preExtra; }
    /// The render extra; its output is the rectangle the pre-render returned.
    PF_SmartRenderExtra* RenderExtra();
    /// The in-data of the render: time, down-sample, layer size.
    PF_InData InData(const EffectModule& effect);

    const std::map<A_long, Checkout>& Checkouts() const { return m_checkouts; }
    PF_EffectWorld* Output() const { return m_output; }
    /// Layer pixels checked out and not yet checked in (the session gives them back at its end).
    long OutstandingPixels() const;
    std::vector<std::string> Violations() const { return m_violations; }
    /// Auxiliary-channel chunks checked out and not yet checked in.
    long OutstandingChannels() const { return long(m_channels.size()); }
    /// The "PF AE Channel Suite" record the host registers; it serves the active session.
    static const PF_ChannelSuite1* ChannelSuite();

  private:
    friend struct SmartRenderFunctions;
    friend struct ChannelFunctions;

    const Layer* LayerOf(PF_ParamIndex index) const;
    /// The layer's footage at a time (the session's time when none is given).
    const HostImage* LayerImage(PF_ParamIndex index, const A_Time* time = nullptr) const;
    PF_Rect Extent(const HostImage& image) const;
    A_long DownsampleY() const {
        return m_settings.downsampleY != 0 ? m_settings.downsampleY : m_settings.downsample;
    }

    AeHost& m_host;
    EffectInstance& m_instance;
    Settings m_settings;
    PF_PreRenderInput m_preInput{};
    PF_PreRenderOutput m_preOutput{};
    PF_PreRenderCallbacks m_preCallbacks{};
    PF_PreRenderExtra m_preExtra{};
    PF_SmartRenderInput m_input{};
    PF_SmartRenderCallbacks m_callbacks{};
    PF_SmartRenderExtra m_extra{};
    std::map<A_long, Checkout> m_checkouts;
    PF_EffectWorld* m_output = nullptr;
    std::vector<std::string> m_violations;
    std::map<const void*, std::vector<PF_PixelFloat>> m_channels;  ///< chunk pixels by their address
};

}  // namespace aehost
