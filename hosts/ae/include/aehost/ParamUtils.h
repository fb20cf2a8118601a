// The host's "PF Param Utils Suite" 3: a parameter state is a 64-bit fingerprint of the instance's
// parameter values and keyframes (one parameter, all, or all but the excluded ones) with the index it
// covers; two states are identical when both match.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "ae/AE_ParamUtils.h"
#include "aehost/Project.h"
#include "aehost/SuiteRegistry.h"

namespace aehost {

class ParamUtils {
  public:
    ParamUtils(Project& project, SuiteRegistry& registry);
    ~ParamUtils();
    ParamUtils(const ParamUtils&) = delete;
    ParamUtils& operator=(const ParamUtils&) = delete;

    /// Marks a parameter as excluded from input changes (the flag an effect sets when it defines it).
    void Exclude(const EffectInstance& instance, PF_ParamIndex index);

    /// One PF_UpdateParamUI the host took: the instance, the position and the flags it was given.
    struct ParamUiUpdate {
        const EffectInstance* instance;
        PF_ParamIndex index;
        PF_ParamFlags flags;
        PF_ParamUIFlags uiFlags;
    };
    /// Every update taken, in call order.
    std::vector<ParamUiUpdate> Updates() const;
    void ClearUpdates();

  private:
    friend struct ParamUtilsFunctions;

    Project& m_project;
    mutable std::mutex m_mutex;
    std::map<const EffectInstance*, std::set<PF_ParamIndex>> m_excluded;
    std::vector<ParamUiUpdate> m_updates;
    PF_ParamUtilsSuite3 m_suite{};
};

}  // namespace aehost
