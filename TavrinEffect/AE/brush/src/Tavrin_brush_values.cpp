/*
 * Reads a stroke's brush record from the effect's streams through the host's stream suite at the
 * call's current time. ScopedStreamValue fetches one stream by position and its value, and gives
 * both back when it goes. StreamReader keeps the first failure, and after it every read returns
 * zeros without calling the host. ReadEffectBrushParams hands the reader to ReadStrokeBrushParams
 * as callbacks and writes the result only when no read failed.
 */
#include "brush/Tavrin_brush_values.h"

#include "ae/AEGP_SuiteHandler.h"
#include "foundation/OX_ErrorTranslation.h"

namespace {

// One stream and its value, both given back to the host on every path.
class ScopedStreamValue {
  public:
    ScopedStreamValue(const AEGP_StreamSuite9& streams, AEGP_EffectRefH effect, std::int32_t position,
                      const A_Time& time)
        : m_streams(streams) {
        // The value is asked for only once the stream exists.
        m_err = streams.AEGP_GetNewEffectStreamByIndex(0, effect, position, &m_stream);
        if (m_err == PF_Err_NONE)
            m_err =
                streams.AEGP_GetNewStreamValue(0, m_stream, AEGP_LTimeMode_LayerTime, &time, false, &m_value);
        // The value counts as held only when both calls succeeded; the destructor still frees a
        // stream whose value failed.
        m_hasValue = m_err == PF_Err_NONE;
    }
    ~ScopedStreamValue() {
        if (m_hasValue) m_streams.AEGP_DisposeStreamValue(&m_value);
        if (m_stream) m_streams.AEGP_DisposeStream(m_stream);
    }
    ScopedStreamValue(const ScopedStreamValue&) = delete;
    ScopedStreamValue& operator=(const ScopedStreamValue&) = delete;
    PF_Err Error() const { return m_err; }
    // Meaningful only when Error() is PF_Err_NONE.
    const AEGP_StreamVal2& Value() const { return m_value.val; }

  private:
    const AEGP_StreamSuite9& m_streams;
    AEGP_StreamRefH m_stream = nullptr;
    AEGP_StreamValue2 m_value{};
    bool m_hasValue = false;
    PF_Err m_err = PF_Err_NONE;
};

// Reads values at one time; the first failure is kept and later reads give 0.
class StreamReader {
  public:
    StreamReader(const AEGP_StreamSuite9& streams, AEGP_EffectRefH effect, const A_Time& time)
        : m_streams(streams), m_effect(effect), m_time(time) {}
    double Number(std::int32_t position) {
        // After a failure no stream is opened again, so the first error is the one reported.
        if (m_err != PF_Err_NONE) return 0;
        ScopedStreamValue v(m_streams, m_effect, position, m_time);
        m_err = v.Error();
        // one_d carries the number of a one-dimensional stream.
        return m_err == PF_Err_NONE ? v.Value().one_d : 0;
    }
    std::array<float, 3> Colour(std::int32_t position) {
        if (m_err != PF_Err_NONE) return {0, 0, 0};
        ScopedStreamValue v(m_streams, m_effect, position, m_time);
        m_err = v.Error();
        if (m_err != PF_Err_NONE) return {0, 0, 0};
        const AEGP_ColorVal& c = v.Value().color;
        // The colour's double channels are narrowed to float.
        return {float(c.redF), float(c.greenF), float(c.blueF)};
    }
    PF_Err Error() const { return m_err; }

  private:
    const AEGP_StreamSuite9& m_streams;
    AEGP_EffectRefH m_effect;
    A_Time m_time;
    PF_Err m_err = PF_Err_NONE;
};

}  // namespace

PF_Err ReadEffectBrushParams(PF_InData* in_data, AEGP_EffectRefH effect, StrokeRasterizeBrushParams& params,
                             bool withKind, std::int32_t brushKind, std::uint64_t textureBrushUID) {
    try {
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        // Time is current_time over time_scale, for example 48 / 24 = 2 seconds.
        StreamReader reader(suites.Get<AEGP_StreamSuite9>(), effect,
                            A_Time{in_data->current_time, A_u_long(in_data->time_scale)});
        // The lambdas capture the reader by reference and are used only inside this call.
        const BrushParamReader read{[&](std::int32_t p) { return reader.Number(p); },
                                    [&](std::int32_t p) { return reader.Colour(p); }};
        const StrokeRasterizeBrushParams fresh =
            ReadStrokeBrushParams(read, withKind, brushKind, textureBrushUID);
        // A record read partly before a failure is discarded, so params stays as it was.
        if (reader.Error() == PF_Err_NONE) params = fresh;
        return reader.Error();
    } catch (...) {
        // Any exception, such as the suite handler's for a missing suite, becomes the returned
        // error.
        return ErrorFromCurrentException();
    }
}
