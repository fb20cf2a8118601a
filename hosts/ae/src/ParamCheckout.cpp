/*
 * Serves checkout_param and checkin_param. A checkout returns a copy of the parameter's definition
 * with its value at the requested time written in, and adds one to an outstanding count that each
 * checkin takes back. The callbacks reach the live ParamCheckouts through a global, so only one
 * may exist. Malformed calls are logged as violations, and FailCheckoutAt makes one index return a
 * chosen error.
 */
#include "aehost/ParamCheckout.h"

#include <stdexcept>

namespace aehost {

namespace {
ParamCheckouts* activeCheckouts = nullptr;

// The stream's value at the time written into the member its type reads.
void WriteValue(PF_ParamDef& def, double value) {
    // Integer types truncate toward zero, so 2.9 becomes 2 and -2.9 becomes -2. Types not listed
    // keep the value in the copied definition.
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER:
            def.u.fs_d.value = value;
            break;
        case PF_Param_POPUP:
            def.u.pd.value = A_long(value);
            break;
        case PF_Param_SLIDER:
        case PF_Param_CHECKBOX:
        case PF_Param_BUTTON:
            def.u.sd.value = A_long(value);
            break;
        case PF_Param_LAYER:
            def.u.ld = PF_LayerDef{};  // a layer's pixels come through the smart-render checkouts
            break;
        default:
            break;
    }
}
}  // namespace

PF_ParamDef ParamValueAt(const ParamStream& stream, double seconds) {
    // The stream's own definition is copied, so a checkout never changes it.
    PF_ParamDef def = stream.def;
    WriteValue(def, stream.ValueAt(seconds));
    return def;
}

struct ParamCheckoutFunctions {
    static ParamCheckouts& C() { return *activeCheckouts; }

    static PF_Err Checkout(PF_ProgPtr ref, PF_ParamIndex index, A_long time, A_long, A_u_long scale,
                           PF_ParamDef* param) {
        ParamCheckouts& c = C();
        auto* instance = reinterpret_cast<EffectInstance*>(ref);
        std::lock_guard<std::mutex> lock(c.m_mutex);
        if (param == nullptr || scale == 0 || instance == nullptr || !c.m_project.Contains(instance)) {
            c.m_violations.push_back("checkout_param with a bad reference or record");
            return PF_Err_BAD_CALLBACK_PARAM;
        }
        // Index 0 may be checked out. An out-of-range index is an error but not a violation.
        if (index < 0 || index >= A_long(instance->params.size())) return PF_Err_INVALID_INDEX;
        if (index == c.m_failIndex) return c.m_failError;
        *param = ParamValueAt(instance->params[size_t(index)], double(time) / double(scale));
        // One count covers all parameters: a checkin is not matched to its checkout, only kept
        // from going below zero.
        ++c.m_outstanding;
        return PF_Err_NONE;
    }

    static PF_Err Checkin(PF_ProgPtr, PF_ParamDef* param) {
        ParamCheckouts& c = C();
        std::lock_guard<std::mutex> lock(c.m_mutex);
        if (param == nullptr || c.m_outstanding == 0) {
            c.m_violations.push_back("checkin_param without a checkout");
            return PF_Err_BAD_CALLBACK_PARAM;
        }
        --c.m_outstanding;
        return PF_Err_NONE;
    }
};

ParamCheckouts::ParamCheckouts(Project& project) : m_project(project) {
    if (activeCheckouts != nullptr) throw std::logic_error("only one headless host may run at a time");
    activeCheckouts = this;
}

ParamCheckouts::~ParamCheckouts() {
    activeCheckouts = nullptr;
}

void ParamCheckouts::Install(PF_InteractCallbacks& inter) const {
    inter.checkout_param = ParamCheckoutFunctions::Checkout;
    inter.checkin_param = ParamCheckoutFunctions::Checkin;
}

void ParamCheckouts::FailCheckoutAt(PF_ParamIndex index, PF_Err err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failIndex = index, m_failError = err;
}

long ParamCheckouts::Outstanding() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outstanding;
}

std::vector<std::string> ParamCheckouts::Violations() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_violations;
}

}  // namespace aehost
