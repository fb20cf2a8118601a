// The client side of the shared suite: acquired from the host's registry for one scope and released with
// it. Without the monitor nothing is acquired, and every call made through the handler is skipped.
#pragma once

#include "ae/SPBasic.h"
#include "paint/AEGP_TavrinSuite1.h"

class TavrinSuiteHandler {
  public:
    /// Acquires "AEGP Tavrin Suite" version 1; a null basic suite or a missing monitor acquires nothing.
    explicit TavrinSuiteHandler(const SPBasicSuite* basic);
    ~TavrinSuiteHandler();
    TavrinSuiteHandler(const TavrinSuiteHandler&) = delete;
    TavrinSuiteHandler& operator=(const TavrinSuiteHandler&) = delete;

    /// The table, or null when the monitor is not loaded.
    const AEGP_TavrinSuite1* Suite() const { return m_suite; }
    bool Held() const { return m_suite != nullptr; }

    /// Calls `call(table)` when the suite is held; false (nothing called) without the monitor.
    template <class Call>
    bool With(Call&& call) const {
        if (m_suite == nullptr) return false;
        call(*m_suite);
        return true;
    }

  private:
    const SPBasicSuite* m_basic;
    const AEGP_TavrinSuite1* m_suite = nullptr;
};

/// Acquires the suite for one call of `call(table)`; does nothing without the monitor.
template <class Call>
void WithTavrinSuite(const SPBasicSuite* basic, Call&& call) {
    TavrinSuiteHandler suite(basic);
    suite.With(call);
}
