/*
 * Collects the parameter definitions and custom UI record that an effect module reports during its
 * parameter setup. The C callbacks reach the live ParamsSetupHost through one file-wide pointer,
 * which the constructor claims and the destructor releases. A module's first AddParam resets it
 * and puts an "Input" layer definition at position 0, so the effect's own parameters start at 1.
 * FailAddParamAt and m_registerUiError make chosen callbacks return errors instead of storing
 * anything.
 */
#include "aehost/ParamsSetup.h"

#include <cstdio>
#include <stdexcept>

namespace aehost {

namespace {
ParamsSetupHost* activeSetup = nullptr;
constexpr const char* kInputLayerName = "Input";
}  // namespace

struct ParamsSetupFunctions {
    // Dereferences the pointer unchecked, so a callback is valid only while a host exists.
    static ParamsSetupHost& P() { return *activeSetup; }

    // Only appending (index -1) is supported, as the effect uses it; the host copies the record.
    static PF_Err AddParam(PF_ProgPtr, PF_ParamIndex index, PF_ParamDef* def) {
        EffectModule* module = CallingEffectModule();
        if (module == nullptr || def == nullptr || index != -1) return PF_Err_BAD_CALLBACK_PARAM;
        if (module->definitions.empty()) ParamsSetupHost::BeginSetup(*module);
        std::lock_guard<std::mutex> lock(P().m_mutex);
        // The position counts the Input layer, so the effect's first parameter is 1.
        // FailAddParamAt(2, err) rejects its second add and leaves two definitions.
        const auto position = static_cast<A_long>(module->definitions.size());
        if (position == P().m_failPosition) return P().m_failError;
        module->definitions.push_back(*def);
        return PF_Err_NONE;
    }

    static PF_Err RegisterUi(PF_ProgPtr, PF_CustomUIInfo* info) {
        EffectModule* module = CallingEffectModule();
        if (module == nullptr || info == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        if (P().m_registerUiError != PF_Err_NONE) return P().m_registerUiError;
        module->customUiRegistered = true;
        module->customUi = *info;
        return PF_Err_NONE;
    }
};

ParamsSetupHost::ParamsSetupHost() {
    if (activeSetup != nullptr) throw std::logic_error("only one headless host may run at a time");
    activeSetup = this;
    m_callbacks.add_param = ParamsSetupFunctions::AddParam;
    m_callbacks.register_ui = ParamsSetupFunctions::RegisterUi;
}

ParamsSetupHost::~ParamsSetupHost() {
    activeSetup = nullptr;
}

void ParamsSetupHost::FailAddParamAt(A_long position, PF_Err err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failPosition = position;
    m_failError = err;
}

void ParamsSetupHost::BeginSetup(EffectModule& module) {
    module.definitions.clear();
    module.customUiRegistered = false;
    PF_ParamDef input{};
    input.param_type = PF_Param_LAYER;
    std::snprintf(input.name, sizeof input.name, "%s", kInputLayerName);
    module.definitions.push_back(input);
}

}  // namespace aehost
