// Scoped suite acquisition: each suite is acquired once, on first use, and released when the handler dies.
#pragma once

#include <cstring>
#include <vector>

#include "ae/AE_Errors.h"
#include "ae/SPBasic.h"

class AEGP_SuiteHandler {
  public:
    /// The handler borrows the basic suite; it must outlive the handler.
    explicit AEGP_SuiteHandler(const SPBasicSuite* basic) : m_basic(basic) {}
    ~AEGP_SuiteHandler() { ReleaseAll(); }
    AEGP_SuiteHandler(const AEGP_SuiteHandler&) = delete;
    AEGP_SuiteHandler& operator=(const AEGP_SuiteHandler&) = delete;

    /// The suite record of type Suite (which names itself by kName and kVersion), acquired on first use.
    /// Throws the integer PF_Err_BAD_CALLBACK_PARAM (516) when the host has no such suite.
    template <class Suite>
    const Suite& Get() {
        return *static_cast<const Suite*>(Acquire(Suite::kName, Suite::kVersion));
    }

    const SPBasicSuite* Basic() const { return m_basic; }

  private:
    struct Held {
        const char* name;
        A_long version;
        const void* suite;
    };

    const void* Acquire(const char* name, A_long version) {
        for (const Held& held : m_held) {
            if (held.version == version && std::strcmp(held.name, name) == 0) return held.suite;
        }
        if (m_basic == nullptr) throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM);
        m_held.reserve(m_held.size() + 1);  // so that recording an acquired suite cannot throw
        const void* suite = nullptr;
        const SPErr err = m_basic->AcquireSuite(name, version, &suite);
        if (err == kSPNoError && suite == nullptr) m_basic->ReleaseSuite(name, version);
        if (err != kSPNoError || suite == nullptr) throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM);
        m_held.push_back({name, version, suite});
        return suite;
    }

    void ReleaseAll() noexcept {
        for (const Held& held : m_held) m_basic->ReleaseSuite(held.name, held.version);
        m_held.clear();
    }

    const SPBasicSuite* m_basic;
    std::vector<Held> m_held;
};
