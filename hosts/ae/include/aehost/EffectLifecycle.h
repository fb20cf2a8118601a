// What the host does with effect instances as the user works: apply, duplicate, remove and unload,
// with parameter streams made from the recorded definitions and arbitrary-data values handled only
// through the effect's callbacks (the refconPV of each definition).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "aehost/AeHost.h"

namespace aehost {

/// Arbitrary-data callbacks for the value of one definition, called as the host calls them.
PF_Err ArbNew(AeHost& host, EffectModule& effect, const PF_ParamDef& def, PF_Handle* value);
PF_Err ArbCopy(AeHost& host, EffectModule& effect, const PF_ParamDef& def, PF_Handle source, PF_Handle* copy);
PF_Err ArbDispose(AeHost& host, EffectModule& effect, const PF_ParamDef& def, PF_Handle value);
PF_Err ArbCompare(AeHost& host, EffectModule& effect, const PF_ParamDef& def, PF_Handle a, PF_Handle b,
                  A_long* result);
PF_Err ArbInterpolate(AeHost& host, EffectModule& effect, const PF_ParamDef& def, PF_Handle left,
                      PF_Handle right, double amount, PF_Handle* out);
/// FLAT_SIZE then FLATTEN into bytes.
PF_Err ArbFlatten(AeHost& host, EffectModule& effect, const PF_ParamDef& def, PF_Handle value,
                  std::vector<std::uint8_t>& bytes);
PF_Err ArbUnflatten(AeHost& host, EffectModule& effect, const PF_ParamDef& def,
                    std::span<const std::uint8_t> bytes, PF_Handle* value);

/// Releases the arbitrary-data defaults of the recorded definitions and forgets the definitions.
void DisposeDefinitions(AeHost& host, EffectModule& effect);

/// A new instance at the end of the layer's effects, with streams holding every definition's default.
PF_Err AddInstance(AeHost& host, EffectModule& effect, Layer& layer, EffectInstance** added);
/// Applies the effect to the layer as the user does: a new instance, then sequence setup.
PF_Err ApplyEffect(AeHost& host, EffectModule& effect, Layer& layer, EffectInstance** applied);
/// Duplicates an instance below itself: copied streams and the source's flattened sequence data,
/// set up again in the copy.
PF_Err DuplicateEffect(AeHost& host, EffectModule& effect, EffectInstance& source, EffectInstance** copy);
/// Removes an instance: sequence setdown, its values released, the instance deleted.
PF_Err RemoveEffect(AeHost& host, EffectModule& effect, EffectInstance& instance);
/// Every instance of the effect in the project, composition by composition, top layer first.
std::vector<EffectInstance*> InstancesOf(AeHost& host, const EffectModule& effect);
/// Removes every instance of the effect, then global setdown.
PF_Err UnloadEffect(AeHost& host, EffectModule& effect);
/// The instance's parameters as the host passes them with a user-interface call: each stream's definition
/// holding its value at the instance's current time (0), index 0 the input layer. The array stays valid
/// while this object and the instance live.
class CurrentParams {
  public:
    explicit CurrentParams(const EffectInstance& instance);
    CurrentParams(const CurrentParams&) = delete;
    CurrentParams& operator=(const CurrentParams&) = delete;
    /// One pointer per parameter, for EffectCall::params.
    std::vector<PF_ParamDef*> Pointers();

  private:
    std::vector<PF_ParamDef> m_defs;
};

/// The parameter-UI update (PF_Cmd_UPDATE_PARAMS_UI with the instance's current values), the call that
/// is neither setup nor teardown (the effect re-finds its session block).
PF_Err Touch(AeHost& host, EffectModule& effect, EffectInstance& instance);

}  // namespace aehost
