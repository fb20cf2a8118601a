/*
 * Answers the parameter-utility suite for effect instances. A state is a hash of the instance's
 * parameter streams, two states compare byte for byte, and UI updates are applied to the stored
 * definitions and logged. Equal stream contents give equal states, so a plug-in detects a change
 * as a different state. Exclusions added through Exclude affect only the CHECK_ALL_HONOR_EXCLUDE
 * form.
 */
#include "aehost/ParamUtils.h"

#include <cstring>
#include <stdexcept>

namespace aehost {

namespace {
ParamUtils* activeParamUtils = nullptr;

// FNV-1a over the bytes of each value: enough to tell states apart, and the same for the same values.
struct Fingerprint {
    std::uint64_t h = 1469598103934665603ull;
    template <class T>
    void Add(const T& v) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        // Raw bytes are hashed, so 0.0 and -0.0 count as different values.
        for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    }
};

void AddStream(Fingerprint& f, PF_ParamIndex index, const ParamStream& stream) {
    f.Add(index);
    f.Add(stream.value);
    // The key count separates streams whose flattened contents would otherwise run together.
    f.Add(stream.keyframes.size());
    for (const Keyframe& k : stream.keyframes) f.Add(k.time.value), f.Add(k.time.scale), f.Add(k.value);
}
}  // namespace

struct ParamUtilsFunctions {
    static ParamUtils& P() { return *activeParamUtils; }

    static PF_Err GetCurrentState(PF_ProgPtr ref, PF_ParamIndex index, const A_Time*, const A_Time*,
                                  PF_State* stateP) {
        auto* instance = reinterpret_cast<EffectInstance*>(ref);
        if (stateP == nullptr || instance == nullptr || !P().m_project.Contains(instance))
            return PF_Err_BAD_CALLBACK_PARAM;
        const A_long count = A_long(instance->params.size());
        // A non-negative index selects one stream; the only negative values accepted are the two
        // check-all forms.
        if (index >= count ||
            (index < 0 && index != PF_ParamIndex_CHECK_ALL && index != PF_ParamIndex_CHECK_ALL_HONOR_EXCLUDE))
            return PF_Err_INVALID_INDEX;
        std::lock_guard<std::mutex> lock(P().m_mutex);
        // operator[] adds an empty set for an instance that was never excluded, so this lookup
        // needs the lock.
        const std::set<PF_ParamIndex>& excluded = P().m_excluded[instance];
        Fingerprint f;
        for (A_long i = 0; i < count; ++i) {
            if (index >= 0 && i != index) continue;
            if (index == PF_ParamIndex_CHECK_ALL_HONOR_EXCLUDE && excluded.count(i) != 0) continue;
            AddStream(f, i, instance->params[size_t(i)]);
        }
        *stateP = PF_State{{A_long(f.h & 0xFFFFFFFF), A_long(f.h >> 32), index, 0}};
        return PF_Err_NONE;
    }

    static PF_Err UpdateParamUI(PF_ProgPtr ref, PF_ParamIndex index, const PF_ParamDef* defP) {
        auto* instance = reinterpret_cast<EffectInstance*>(ref);
        if (defP == nullptr || instance == nullptr || !P().m_project.Contains(instance))
            return PF_Err_BAD_CALLBACK_PARAM;
        if (index < 1 || index >= A_long(instance->params.size())) return PF_Err_INVALID_INDEX;
        PF_ParamDef& def = instance->params[size_t(index)].def;
        if (def.param_type != defP->param_type) return PF_Err_BAD_CALLBACK_PARAM;
        // Only the two flag words are taken from the caller's definition; the value and everything
        // else stay as stored.
        def.ui_flags = defP->ui_flags;
        def.flags = defP->flags;
        std::lock_guard<std::mutex> lock(P().m_mutex);
        // Logged for Updates. The definition itself was written before the lock was taken.
        P().m_updates.push_back({instance, index, defP->flags, defP->ui_flags});
        return PF_Err_NONE;
    }

    static PF_Err AreStatesIdentical(PF_ProgPtr, const PF_State* a, const PF_State* b, A_Boolean* sameP) {
        if (a == nullptr || b == nullptr || sameP == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *sameP = std::memcmp(a, b, sizeof(PF_State)) == 0;
        return PF_Err_NONE;
    }
};

ParamUtils::ParamUtils(Project& project, SuiteRegistry& registry) : m_project(project) {
    if (activeParamUtils != nullptr) throw std::logic_error("only one headless host may run at a time");
    activeParamUtils = this;
    m_suite = {ParamUtilsFunctions::GetCurrentState, ParamUtilsFunctions::AreStatesIdentical,
               ParamUtilsFunctions::UpdateParamUI};
    registry.Register(&m_suite);
}

ParamUtils::~ParamUtils() {
    activeParamUtils = nullptr;
}

std::vector<ParamUtils::ParamUiUpdate> ParamUtils::Updates() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_updates;
}

void ParamUtils::ClearUpdates() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_updates.clear();
}

void ParamUtils::Exclude(const EffectInstance& instance, PF_ParamIndex index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Excluding the same index twice has no further effect.
    m_excluded[&instance].insert(index);
}

}  // namespace aehost
