// The host's script engine, played by Duktape: one global environment for the host's life, so globals
// that one script defines are there for the next, as in the host's own engine. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct duk_hthread;

namespace aehost {

class ScriptEngine {
  public:
    struct Result {
        bool ok = false;
        std::string value;  ///< the script's value as text ("" for undefined)
        std::string error;  ///< the engine's message when !ok
    };

    /// `alert` receives the text of every alert() a script calls.
    explicit ScriptEngine(std::function<void(const std::string&)> alert);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    Result Run(const std::string& script);
    /// Scripts run so far, in order (for tests that play the panels' side).
    std::vector<std::string> History() const;

  private:
    static int Alert(duk_hthread* context);

    std::function<void(const std::string&)> m_alert;
    mutable std::mutex m_mutex;
    duk_hthread* m_context;
    std::vector<std::string> m_history;
};

}  // namespace aehost
