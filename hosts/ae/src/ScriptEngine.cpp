/*
 * Wraps a Duktape heap that evaluates JavaScript strings and defines one global, alert, which
 * passes its text to a callback given at construction. The engine's own pointer sits in the heap's
 * global stash, so the static C function can find the instance. Run evaluates under a mutex,
 * records every script in a history and returns the value or the error as text.
 */
#include "aehost/ScriptEngine.h"

#include <duktape.h>

namespace aehost {

namespace {

// The key under which the constructor stores this engine's pointer in the global stash.
constexpr char kEngineKey[] =
    "\xFF"
    "aehostEngine";

}  // namespace

ScriptEngine::ScriptEngine(std::function<void(const std::string&)> alert)
    : m_alert(std::move(alert)), m_context(duk_create_heap_default()) {
    duk_push_global_stash(m_context);
    duk_push_pointer(m_context, this);
    duk_put_prop_string(m_context, -2, kEngineKey);
    duk_pop(m_context);
    duk_push_c_function(m_context, &ScriptEngine::Alert, 1);
    duk_put_global_string(m_context, "alert");
}

ScriptEngine::~ScriptEngine() {
    duk_destroy_heap(m_context);
}

int ScriptEngine::Alert(duk_hthread* context) {
    const std::string text = duk_safe_to_string(context, 0);
    duk_push_global_stash(context);
    duk_get_prop_string(context, -1, kEngineKey);
    auto* engine = static_cast<ScriptEngine*>(duk_get_pointer(context, -1));
    duk_pop_2(context);
    if (engine != nullptr && engine->m_alert) engine->m_alert(text);
    return 0;
}

ScriptEngine::Result ScriptEngine::Run(const std::string& script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_history.push_back(script);
    Result result;
    // Failure leaves the error on the stack and success leaves the value; either way exactly one
    // value is popped afterwards.
    if (duk_peval_lstring(m_context, script.data(), script.size()) != 0) {
        result.error = duk_safe_to_string(m_context, -1);
    } else {
        result.ok = true;
        if (!duk_is_undefined(m_context, -1)) result.value = duk_safe_to_string(m_context, -1);
    }
    duk_pop(m_context);
    return result;
}

std::vector<std::string> ScriptEngine::History() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_history;
}

}  // namespace aehost
