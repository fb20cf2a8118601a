// The application suites of the headless host: plug-in registration (Utility) and the application's
// preferences (Persistent Data, application blob).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "ae/AE_AppSuites.h"
#include "aehost/SuiteRegistry.h"

namespace aehost {

class AppSuites {
  public:
    explicit AppSuites(SuiteRegistry& registry);
    ~AppSuites();
    AppSuites(const AppSuites&) = delete;
    AppSuites& operator=(const AppSuites&) = delete;

    /// Registrations are refused with err until cleared (0).
    void RefuseRegistration(PF_Err err) { m_refuseRegistration = err; }
    /// Names registered so far, in order; IDs are their positions + 1.
    const std::vector<std::string>& Registered() const { return m_registered; }

    /// The application blob's key/value texts.
    void SetPreference(const std::string& section, const std::string& key, const std::string& value);

  private:
    friend struct AppSuiteFunctions;

    std::mutex m_mutex;
    PF_Err m_refuseRegistration = PF_Err_NONE;
    std::vector<std::string> m_registered;
    std::map<std::pair<std::string, std::string>, std::string> m_preferences;
    AEGP_UtilitySuite6 m_utility{};
    AEGP_PersistentDataSuite3 m_persistent{};
};

}  // namespace aehost
