// What the smart render takes from the host for one call and gives back on every path: the parameters it
// checks out at the current time, and the layer pixels of its checkouts.
#pragma once

#include <array>
#include <initializer_list>

#include "ParamPositions.h"
#include "ae/AE_SmartRender.h"

/// Parameters checked out at the call's current time; each one checked out is checked in by
/// CheckinAll or, at the latest, by the destructor.
class RenderParamCheckouts {
  public:
    explicit RenderParamCheckouts(PF_InData* in_data) : m_in(in_data) {}
    ~RenderParamCheckouts() { CheckinAll(); }
    RenderParamCheckouts(const RenderParamCheckouts&) = delete;
    RenderParamCheckouts& operator=(const RenderParamCheckouts&) = delete;

    /// Checks the positions out in order, each into a cleared definition; stops at the first failure and
    /// returns its error.
    PF_Err Checkout(std::initializer_list<int> positions);
    /// Checks in every parameter checked out; returns the first error.
    PF_Err CheckinAll();

    /// The value of a checked-out slider, checkbox or popup (0 when it was not checked out).
    A_long Int(int position) const;
    /// The value of a checked-out float slider (0 when it was not checked out).
    double Float(int position) const;
    /// The value of a checked-out colour as red, green, blue, alpha in 0..1 (zeros when not checked out).
    void Color(int position, float rgba[4]) const;

  private:
    PF_InData* m_in;
    std::array<PF_ParamDef, tavrin::kEffectParamCount + 1> m_defs{};
    std::array<bool, tavrin::kEffectParamCount + 1> m_checkedOut{};
};

/// The pixels of one layer checkout of the smart render, checked in when this ends.
class LayerPixelsCheckout {
  public:
    LayerPixelsCheckout(PF_InData* in_data, PF_SmartRenderExtra* extra, A_long checkoutId)
        : m_in(in_data), m_extra(extra), m_id(checkoutId) {}
    ~LayerPixelsCheckout() { Checkin(); }
    LayerPixelsCheckout(const LayerPixelsCheckout&) = delete;
    LayerPixelsCheckout& operator=(const LayerPixelsCheckout&) = delete;

    /// Checks the pixels out; the world may be null (the layer has nothing there).
    PF_Err Checkout();
    PF_EffectWorld* World() const { return m_world; }
    PF_Err Checkin();

  private:
    PF_InData* m_in;
    PF_SmartRenderExtra* m_extra;
    A_long m_id;
    bool m_checkedOut = false;
    PF_EffectWorld* m_world = nullptr;
};
