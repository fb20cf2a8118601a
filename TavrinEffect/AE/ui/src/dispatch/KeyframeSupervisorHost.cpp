/*
 * Connects the keyframe supervisor to the host, so it can check the keyframes of one parameter of
 * the calling effect. HostKeyframeSource opens that parameter's stream through the host's stream
 * suite when it is built, and disposes of it when it is destroyed, so it lives for a single check.
 * If there is no current effect or the lookup fails, the stream stays null: the source then
 * reports zero keys and default records. LaunchCheck builds a source only when a check is due and
 * passes it to the overload that takes a KeyframeSource.
 */
#include "ae/AEGP_SuiteHandler.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "shell/TavrinKeyframes.h"
#include "ui/KeyframeSupervisor.h"
#include "ui/TavrinEventDispatch.h"

namespace {

// The watched stream of the calling effect through the host's stream and keyframe suites, for one check.
class HostKeyframeSource : public KeyframeSource {
  public:
    // position is the parameter's index among the effect's streams, passed as is to the by-index
    // stream lookup.
    HostKeyframeSource(PF_InData* in_data, std::int32_t position)
        : m_in(in_data), m_suites(in_data->pica_basicP), m_effect(in_data->pica_basicP) {
        m_effect.GetCurrent(in_data);
        if (m_effect.effect == nullptr) return;
        // A nonzero error from the lookup resets the handle, so the destructor disposes of a
        // stream only when the suite returned one.
        if (m_suites.Get<AEGP_StreamSuite9>().AEGP_GetNewEffectStreamByIndex(0, m_effect.effect, position,
                                                                             &m_stream))
            m_stream = nullptr;
    }
    ~HostKeyframeSource() override {
        if (m_stream != nullptr) m_suites.Get<AEGP_StreamSuite9>().AEGP_DisposeStream(m_stream);
    }
    // Copying is deleted because every copy would dispose of the same stream handle in its
    // destructor.
    HostKeyframeSource(const HostKeyframeSource&) = delete;
    HostKeyframeSource& operator=(const HostKeyframeSource&) = delete;

    // Both a missing stream and a failed count report zero, so the caller walks no keys.
    std::int32_t KeyCount() override {
        A_long count = 0;
        if (m_stream == nullptr || m_suites.Get<AEGP_KeyframeSuite4>().AEGP_GetStreamNumKFs(m_stream, &count))
            return 0;
        return count;
    }
    // Time is read in layer time. The locals start zeroed, and with no stream the default record
    // is returned untouched.
    KeyframeRecord GetKeyData(std::int32_t index) override {
        KeyframeRecord record;
        if (m_stream == nullptr) return record;
        const auto& keys = m_suites.Get<AEGP_KeyframeSuite4>();
        A_Time time{};
        keys.AEGP_GetKeyframeTime(m_stream, index, AEGP_LTimeMode_LayerTime, &time);
        AEGP_KeyframeInterpolationType in{}, out{};
        keys.AEGP_GetKeyframeInterpolation(m_stream, index, &in, &out);
        record.timeValue = time.value;
        record.timeScale = time.scale;
        record.inInterpolation = in;
        record.outInterpolation = out;
        return record;
    }
    void InvalidateCache() override { DiscardCachedFrames(m_in, m_effect.effect); }

  private:
    PF_InData* m_in;
    AEGP_SuiteHandler m_suites;
    OX_AE_EffectObj m_effect;
    AEGP_StreamRefH m_stream = nullptr;
};

}  // namespace

// The host's stream is only looked up when a check is due.
void KeyframeSupervisor::LaunchCheck(PF_InData* in_data, bool suppress) {
    if (!IsDue()) return;
    // The source is destroyed when this call returns, which disposes of the stream right after the
    // check.
    HostKeyframeSource source(in_data, m_paramIndex);
    LaunchCheck(source, suppress);
}

void DiscardCachedFrames(PF_InData* in_data, AEGP_EffectRefH effect) {
    FrameCacheMesserUpper(in_data, effect);
}
