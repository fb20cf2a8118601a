#include "TavrinSuiteHandler.h"

TavrinSuiteHandler::TavrinSuiteHandler(const SPBasicSuite* basic) : m_basic(basic) {
    if (m_basic == nullptr) return;
    const void* suite = nullptr;
    const SPErr err = m_basic->AcquireSuite(AEGP_TavrinSuite1::kName, AEGP_TavrinSuite1::kVersion, &suite);
    if (err != kSPNoError) return;
    // An acquisition that succeeded without a record still counts and is given back at once.
    if (suite == nullptr) {
        m_basic->ReleaseSuite(AEGP_TavrinSuite1::kName, AEGP_TavrinSuite1::kVersion);
        return;
    }
    m_suite = static_cast<const AEGP_TavrinSuite1*>(suite);
}

TavrinSuiteHandler::~TavrinSuiteHandler() {
    if (m_suite != nullptr) m_basic->ReleaseSuite(AEGP_TavrinSuite1::kName, AEGP_TavrinSuite1::kVersion);
}
