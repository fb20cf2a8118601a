/*
 * Answers whether the effect at a given index on this effect's own layer is of the same installed
 * kind as this effect. The layer is found from the effect reference in in_data, and the two
 * effects are then compared by their installed keys. References taken along the way are held by
 * ScopedEffectRef, so they are disposed on every return path.
 */
#include "foundation/OX_AE_LayerEffects.h"

#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_AppSuites.h"

namespace {

/// An effect reference released with its scope.
class ScopedEffectRef {
  public:
    explicit ScopedEffectRef(AEGP_SuiteHandler& suites) : m_suites(suites) {}
    ~ScopedEffectRef() {
        if (ref != nullptr) m_suites.Get<AEGP_EffectSuite3>().AEGP_DisposeEffect(ref);
    }
    ScopedEffectRef(const ScopedEffectRef&) = delete;
    ScopedEffectRef& operator=(const ScopedEffectRef&) = delete;
    AEGP_EffectRefH ref = nullptr;

  private:
    AEGP_SuiteHandler& m_suites;
};

AEGP_InstalledEffectKey KeyOf(AEGP_SuiteHandler& suites, AEGP_EffectRefH ref) {
    AEGP_InstalledEffectKey key = 0;
    // -1 marks a failed lookup; SameKindAt rejects it, so two failed lookups never count as a
    // match.
    if (suites.Get<AEGP_EffectSuite3>().AEGP_GetInstalledKeyFromLayerEffect(ref, &key) != PF_Err_NONE)
        return -1;
    return key;
}

bool SameKindAt(AEGP_SuiteHandler& suites, PF_InData* in_data, AEGP_LayerH layer, A_long index) {
    const auto& effects = suites.Get<AEGP_EffectSuite3>();
    A_long count = 0;
    // An index outside 0..count-1 is refused before any effect reference is requested.
    if (effects.AEGP_GetLayerNumEffects(layer, &count) != PF_Err_NONE || index < 0 || index >= count)
        return false;
    ScopedEffectRef other(suites);
    ScopedEffectRef self(suites);
    if (effects.AEGP_GetLayerEffectByIndex(0, layer, index, &other.ref) != PF_Err_NONE) return false;
    if (suites.Get<AEGP_PFInterfaceSuite1>().AEGP_GetNewEffectForEffect(0, in_data->effect_ref, &self.ref))
        return false;
    const AEGP_InstalledEffectKey key = KeyOf(suites, self.ref);
    return key != -1 && key == KeyOf(suites, other.ref);
}

}  // namespace

bool IsThereAnEffectInstanceOnLayerAtIndex(PF_InData* in_data, A_long index) {
    try {
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        AEGP_LayerH layer = nullptr;
        if (suites.Get<AEGP_PFInterfaceSuite1>().AEGP_GetEffectLayer(in_data->effect_ref, &layer))
            return false;
        return SameKindAt(suites, in_data, layer, index);
    } catch (int) {
        return false;
    }
}
