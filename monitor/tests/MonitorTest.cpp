/*
 * Gives each monitor test its own data home, a folder under the temporary directory that is named
 * in DAUBRIX_DATA_HOME before any load. It also loads the monitor plug-in into the headless host
 * and reaches its four entity stores through the shared suite. TearDown shuts the monitor down
 * before the base teardown and then removes the folder.
 */
#include "MonitorTest.h"

#include <cstdlib>
#include <random>

namespace monitortest {

void MonitorTest::SetUp() {
    std::random_device random;
    // Two random draws make the folder name, so runs at the same moment get different folders.
    m_dataHome = std::filesystem::temp_directory_path() /
                 ("daubrix_monitor_test_" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(m_dataHome);
    // The last argument 1 replaces any value an earlier test left behind.
    setenv("DAUBRIX_DATA_HOME", m_dataHome.c_str(), 1);
}

void MonitorTest::TearDown() {
    // The monitor shuts down while its folder still exists, so its shutdown work still finds its
    // files.
    m_host.General().Shutdown();
    AeHostTest::TearDown();
    // A failed removal is ignored rather than failing the test.
    std::error_code ignored;
    std::filesystem::remove_all(m_dataHome, ignored);
}

PF_Err MonitorTest::LoadMonitor() {
    return m_host.General().Load(aehost::PluginPath(kMonitorPluginName));
}

void MonitorTest::FetchStores() {
    TavrinSuiteHandler suite(m_host.Basic());
    ASSERT_TRUE(suite.Held());
    void* stores[4] = {};
    // The four out-pointers arrive in the order frame, fill, glimmet, brush, which matches the
    // kinds 1 to 4 used by StoreOf.
    ASSERT_EQ(suite.Suite()->GetFacilitiesPointers(&stores[0], &stores[1], &stores[2], &stores[3]),
              PF_Err_NONE);
    m_frame = static_cast<TavrinEntityStore*>(stores[0]);
    m_fill = static_cast<TavrinEntityStore*>(stores[1]);
    m_glimmet = static_cast<TavrinEntityStore*>(stores[2]);
    m_brush = static_cast<TavrinEntityStore*>(stores[3]);
}

std::string MonitorTest::Eval(const std::string& script) {
    const aehost::ScriptEngine::Result result = m_host.General().Scripts().Run(script);
    EXPECT_TRUE(result.ok) << result.error;
    return result.value;
}

std::filesystem::path MonitorTest::DataFolder() const {
    return m_dataHome / "Daubrix" / "FrameCache";
}

TavrinEntityStore* MonitorTest::StoreOf(int kind) const {
    // Slot 0 is null, so a kind indexes the array directly. A kind of 0, 5 or any negative value
    // gives null.
    TavrinEntityStore* const stores[] = {nullptr, m_frame, m_fill, m_glimmet, m_brush};
    return kind >= 1 && kind <= 4 ? stores[kind] : nullptr;
}

}  // namespace monitortest
