// A headless host with the monitor plug-in loaded, a data folder of its own for each test, and the
// stores as the effect sees them (through the shared suite).
#pragma once

#include <filesystem>
#include <string>

#include "AeHostTest.h"
#include "TavrinEntityStore.h"
#include "TavrinSuiteHandler.h"

namespace monitortest {

constexpr const char* kMonitorPluginName = "Daubrix_monitor";

class MonitorTest : public aehost::AeHostTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// Loads the monitor; returns its entry point's error.
    PF_Err LoadMonitor();
    /// The monitor's stores, fetched through the suite as the effect does at global setup.
    void FetchStores();
    /// Runs script text in the host's engine and returns its value as text.
    std::string Eval(const std::string& script);
    /// The folder into which data files go by default for this test.
    std::filesystem::path DataFolder() const;
    /// The store of a kind (1 frame, 2 fill, 3 glimmet, 4 brush), or null.
    TavrinEntityStore* StoreOf(int kind) const;

    std::filesystem::path m_dataHome;
    TavrinEntityStore* m_frame = nullptr;
    TavrinEntityStore* m_fill = nullptr;
    TavrinEntityStore* m_glimmet = nullptr;
    TavrinEntityStore* m_brush = nullptr;
};

}  // namespace monitortest
