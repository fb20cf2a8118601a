// A pen source for sampler tests that drive only the pointer: no tablet, no pen.
#pragma once

#include "OX_PointerSampleInfo.h"

class NoPenSource : public PointerPenSource {
  public:
    bool Connected() override { return false; }
    bool CurrentState(GraphicPenStateData&) override { return false; }
    OX_ClockSeconds LastDownTime() override { return 0; }
    OX_ClockSeconds LastUpTime() override { return 0; }
};
