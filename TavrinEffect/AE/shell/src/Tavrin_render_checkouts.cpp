/*
 * Pairs the host's checkout calls with their checkins. RenderParamCheckouts fetches effect
 * parameters at the call's current time into m_defs and marks each one in the parallel
 * m_checkedOut, so CheckinAll returns only what was taken and the readers give zero for positions
 * that were not checked out. LayerPixelsCheckout does the same for one layer's pixels through the
 * extra callbacks, clearing its world pointer whenever it holds none.
 */
#include "shell/Tavrin_render_checkouts.h"

PF_Err RenderParamCheckouts::Checkout(std::initializer_list<int> positions) {
    for (int position : positions) {
        // at() throws for a position beyond the table instead of writing past it.
        PF_ParamDef& def = m_defs.at(size_t(position));
        def = PF_ParamDef{};
        const PF_Err err = m_in->inter.checkout_param(m_in->effect_ref, position, m_in->current_time,
                                                      m_in->time_step, m_in->time_scale, &def);
        // Stops at the first failure; positions taken before it stay marked, and CheckinAll
        // returns them.
        if (err != PF_Err_NONE) return err;
        m_checkedOut[size_t(position)] = true;
    }
    return PF_Err_NONE;
}

PF_Err RenderParamCheckouts::CheckinAll() {
    PF_Err first = PF_Err_NONE;
    for (size_t i = 0; i < m_defs.size(); ++i) {
        if (!m_checkedOut[i]) continue;
        m_checkedOut[i] = false;
        const PF_Err err = m_in->inter.checkin_param(m_in->effect_ref, &m_defs[i]);
        // Keeps the first error but goes on checking in the rest.
        if (first == PF_Err_NONE) first = err;
    }
    return first;
}

A_long RenderParamCheckouts::Int(int position) const {
    const size_t i = size_t(position);
    if (!m_checkedOut.at(i)) return 0;
    const PF_ParamDef& def = m_defs[i];
    // Popups hold their value in pd; every other type is read as a slider from sd.
    return def.param_type == PF_Param_POPUP ? def.u.pd.value : def.u.sd.value;
}

double RenderParamCheckouts::Float(int position) const {
    const size_t i = size_t(position);
    return m_checkedOut.at(i) ? m_defs[i].u.fs_d.value : 0.0;
}

void RenderParamCheckouts::Color(int position, float rgba[4]) const {
    const size_t i = size_t(position);
    const PF_Pixel c = m_checkedOut.at(i) ? m_defs[i].u.cd.value : PF_Pixel{};
    // 8-bit channels are scaled to 0..1: 255 gives 1.0 and 128 gives about 0.502.
    rgba[0] = c.red / 255.0f, rgba[1] = c.green / 255.0f, rgba[2] = c.blue / 255.0f,
    rgba[3] = c.alpha / 255.0f;
}

PF_Err LayerPixelsCheckout::Checkout() {
    const PF_Err err = m_extra->cb->checkout_layer_pixels(m_in->effect_ref, m_id, &m_world);
    m_checkedOut = err == PF_Err_NONE;
    if (!m_checkedOut) m_world = nullptr;
    return err;
}

PF_Err LayerPixelsCheckout::Checkin() {
    if (!m_checkedOut) return PF_Err_NONE;
    m_checkedOut = false;
    m_world = nullptr;
    return m_extra->cb->checkin_layer_pixels(m_in->effect_ref, m_id);
}
