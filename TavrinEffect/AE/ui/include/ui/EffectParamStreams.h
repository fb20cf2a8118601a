// The calling effect's parameters read and written through the host's stream suite at the call's time.
#pragma once

#include "ae/AE_GeneralPlug.h"
#include "ui/TavrinPortData.h"

class AEGP_SuiteHandler;

/// Parameters of one effect at the current time of one call. A parameter the host cannot read reads 0
/// (black for a colour); a write the host refuses changes nothing.
class EffectParamStreams : public TavrinParamAccess {
  public:
    EffectParamStreams(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect);

    double Get(std::int32_t position) override;
    OX_RGBA GetColor(std::int32_t position) override;
    void Set(std::int32_t position, double value) override;

  private:
    /// Reads the stream value of the parameter; false when the host refuses.
    bool Read(std::int32_t position, AEGP_StreamVal2& value);

    PF_InData* m_in;
    AEGP_SuiteHandler& m_suites;
    AEGP_EffectRefH m_effect;
};
