// in_data->inter.checkout_param and checkin_param: an instance's parameter at a time, as a copy of its
// definition with the value in effect then. Checkouts are counted so that tests can assert that each
// one was checked in; the copy of an arbitrary-data parameter shares the stream's handle.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ae/AE_Effect.h"
#include "aehost/Project.h"

namespace aehost {

/// The stream's definition holding its value at `seconds` in the member its type reads (a layer's
/// pixels come only through the smart-render checkouts).
PF_ParamDef ParamValueAt(const ParamStream& stream, double seconds);

class ParamCheckouts {
  public:
    explicit ParamCheckouts(Project& project);
    ~ParamCheckouts();
    ParamCheckouts(const ParamCheckouts&) = delete;
    ParamCheckouts& operator=(const ParamCheckouts&) = delete;

    /// Sets checkout_param and checkin_param of the callbacks.
    void Install(PF_InteractCallbacks& inter) const;
    /// The checkout of this index (0 = the first after the input) fails with err from now on.
    void FailCheckoutAt(PF_ParamIndex index, PF_Err err);

    long Outstanding() const;
    /// Misuse seen: unknown instances, check-ins without a checkout.
    std::vector<std::string> Violations() const;

  private:
    friend struct ParamCheckoutFunctions;

    Project& m_project;
    mutable std::mutex m_mutex;
    long m_outstanding = 0;
    PF_ParamIndex m_failIndex = -1;
    PF_Err m_failError = PF_Err_NONE;
    std::vector<std::string> m_violations;
};

}  // namespace aehost
