#include "ui/EffectParamStreams.h"

#include "ae/AEGP_SuiteHandler.h"

namespace {

// One stream reference of the effect, disposed on every path out.
class StreamRef {
  public:
    StreamRef(AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, std::int32_t position) : m_suites(suites) {
        if (effect == nullptr) return;
        if (suites.Get<AEGP_StreamSuite9>().AEGP_GetNewEffectStreamByIndex(0, effect, position, &m_stream))
            m_stream = nullptr;
    }
    ~StreamRef() {
        if (m_stream != nullptr) m_suites.Get<AEGP_StreamSuite9>().AEGP_DisposeStream(m_stream);
    }
    StreamRef(const StreamRef&) = delete;
    StreamRef& operator=(const StreamRef&) = delete;
    AEGP_StreamRefH Get() const { return m_stream; }

  private:
    AEGP_SuiteHandler& m_suites;
    AEGP_StreamRefH m_stream = nullptr;
};

A_Time CurrentTime(const PF_InData* in) {
    return {in->current_time, static_cast<A_u_long>(in->time_scale)};
}

}  // namespace

EffectParamStreams::EffectParamStreams(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect)
    : m_in(in_data), m_suites(suites), m_effect(effect) {}

bool EffectParamStreams::Read(std::int32_t position, AEGP_StreamVal2& value) {
    StreamRef stream(m_suites, m_effect, position);
    if (stream.Get() == nullptr) return false;
    const auto& suite = m_suites.Get<AEGP_StreamSuite9>();
    AEGP_StreamValue2 read{};
    const A_Time time = CurrentTime(m_in);
    if (suite.AEGP_GetNewStreamValue(0, stream.Get(), AEGP_LTimeMode_LayerTime, &time, false, &read))
        return false;
    value = read.val;
    suite.AEGP_DisposeStreamValue(&read);
    return true;
}

double EffectParamStreams::Get(std::int32_t position) {
    AEGP_StreamVal2 value{};
    return Read(position, value) ? value.one_d : 0.0;
}

OX_RGBA EffectParamStreams::GetColor(std::int32_t position) {
    AEGP_StreamVal2 value{};
    if (!Read(position, value)) return {0, 0, 0, 1};
    const AEGP_ColorVal& c = value.color;
    return {static_cast<float>(c.redF), static_cast<float>(c.greenF), static_cast<float>(c.blueF),
            static_cast<float>(c.alphaF)};
}
