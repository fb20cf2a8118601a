// Parameter setup in the headless host: the interaction callbacks add_param and register_ui, which
// record every definition on the calling effect module, with failure injection.
#pragma once

#include <mutex>

#include "ae/AE_Effect.h"
#include "aehost/LoadedModule.h"

namespace aehost {

class ParamsSetupHost {
  public:
    ParamsSetupHost();
    ~ParamsSetupHost();
    ParamsSetupHost(const ParamsSetupHost&) = delete;
    ParamsSetupHost& operator=(const ParamsSetupHost&) = delete;

    /// What in_data->inter holds.
    const PF_InteractCallbacks& Callbacks() const { return m_callbacks; }
    /// The definition at this position (1 = the first after the input layer) is refused with err.
    void FailAddParamAt(A_long position, PF_Err err);
    void FailRegisterUi(PF_Err err) { m_registerUiError = err; }
    /// A fresh parameter setup of the module: its definitions become the input layer alone.
    static void BeginSetup(EffectModule& module);

  private:
    friend struct ParamsSetupFunctions;

    std::mutex m_mutex;
    A_long m_failPosition = 0;
    PF_Err m_failError = PF_Err_NONE;
    PF_Err m_registerUiError = PF_Err_NONE;
    PF_InteractCallbacks m_callbacks{};
};

/// The effect module whose entry point this thread is in (null outside calls).
EffectModule* CallingEffectModule();

}  // namespace aehost
