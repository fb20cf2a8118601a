/*
 * Reads and writes effect parameter values at the current layer time through the AEGP suites. Read
 * builds the time from in_data and fails without an effect or with a zero time scale. Get falls
 * back to 0 and GetColor to opaque black when a read fails. Set writes a one-dimensional value.
 */
#include "ui/EffectParamStreams.h"

#include "shell/TavrinKeyframes.h"

EffectParamStreams::EffectParamStreams(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect)
    : m_in(in_data), m_suites(suites), m_effect(effect) {}

bool EffectParamStreams::Read(std::int32_t position, AEGP_StreamVal2& value) {
    ParamAccessInfo info{&m_suites, {m_in->current_time, static_cast<A_u_long>(m_in->time_scale)}};
    if (m_effect == nullptr || info.time.scale == 0) return false;
    return GetParamValue(info, position, m_effect, nullptr, false, value) == PF_Err_NONE;
}

double EffectParamStreams::Get(std::int32_t position) {
    AEGP_StreamVal2 value{};
    return Read(position, value) ? value.one_d : 0.0;
}

OX_RGBA EffectParamStreams::GetColor(std::int32_t position) {
    AEGP_StreamVal2 value{};
    if (!Read(position, value)) return {0, 0, 0, 1};
    const AEGP_ColorVal& c = value.color;
    // The suite's double-precision channels are narrowed to float.
    return {static_cast<float>(c.redF), static_cast<float>(c.greenF), static_cast<float>(c.blueF),
            static_cast<float>(c.alphaF)};
}

void EffectParamStreams::Set(std::int32_t position, double value) {
    if (m_effect == nullptr) return;
    ParamAccessInfo info{&m_suites, {m_in->current_time, static_cast<A_u_long>(m_in->time_scale)}};
    AEGP_StreamVal2 written{};
    written.one_d = value;
    SetParamValue(info, position, m_effect, written);
}
