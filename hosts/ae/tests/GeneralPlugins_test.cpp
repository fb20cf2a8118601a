// The host's side of general plug-ins, as a plug-in reaches it through the registry: script execution,
// idle wake-up, suites that plug-ins add, menu commands.
#include <gtest/gtest.h>

#include <cstring>

#include "AeHostTest.h"
#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_GeneralPlugHooks.h"
#include "ae/SPSuites.h"

namespace aehost {
namespace {

// This fixture adds a helper that reaches the host's script engine through the same utility and
// memory suites a plug-in would acquire.
class GeneralPluginsTest : public AeHostTest {
  protected:
    // Runs a script as a plug-in does; returns the error and fills the result or error text.
    PF_Err Execute(const char* script, std::string* result, std::string* error) {
        AEGP_SuiteHandler suites(m_host.Basic());
        AEGP_MemHandle resultHandle = nullptr;
        AEGP_MemHandle errorHandle = nullptr;
        // A handle pointer is passed only for the text the caller asked for; for the other text a
        // null pointer is passed.
        const PF_Err err = suites.Get<AEGP_UtilitySuite6>().AEGP_ExecuteScript(
            0, script, false, result != nullptr ? &resultHandle : nullptr,
            error != nullptr ? &errorHandle : nullptr);
        // Both handles are taken whatever err is, so a handle the host filled on a failed call is
        // still freed and does not show up as a leak.
        TakeText(suites, resultHandle, result);
        TakeText(suites, errorHandle, error);
        return err;
    }

    // Copies the locked text up to its terminating zero, then unlocks and frees the handle. A null
    // handle leaves out unchanged, which is why a failing script leaves "kept" in result.
    static void TakeText(AEGP_SuiteHandler& suites, AEGP_MemHandle handle, std::string* out) {
        if (handle == nullptr) return;
        const AEGP_MemorySuite1& memory = suites.Get<AEGP_MemorySuite1>();
        void* text = nullptr;
        memory.AEGP_LockMemHandle(handle, &text);
        *out = static_cast<const char*>(text);
        memory.AEGP_UnlockMemHandle(handle);
        memory.AEGP_FreeMemHandle(handle);
    }
};

TEST_F(GeneralPluginsTest, ScriptGlobalsPersistAndResultsComeBackAsText) {
    std::string result;
    // A declaration comes back as empty text. The second call can read counter from the first, so
    // script globals live across calls.
    EXPECT_EQ(Execute("var counter = 40;", &result, nullptr), PF_Err_NONE);
    EXPECT_EQ(result, "");
    EXPECT_EQ(Execute("counter += 2; counter", &result, nullptr), PF_Err_NONE);
    EXPECT_EQ(result, "42");
    EXPECT_EQ(Execute("JSON.stringify({a: [1, 'b']})", &result, nullptr), PF_Err_NONE);
    EXPECT_EQ(result, "{\"a\":[1,\"b\"]}");
}

TEST_F(GeneralPluginsTest, ScriptErrorsAreReportedWithTheEngineMessage) {
    std::string result = "kept";
    std::string error;
    EXPECT_NE(Execute("undefinedFunction();", &result, &error), PF_Err_NONE);
    EXPECT_EQ(result, "kept");
    EXPECT_NE(error.find("undefinedFunction"), std::string::npos) << error;
    // A syntax error fails as well, even when neither text is requested.
    EXPECT_NE(Execute("var = ;", nullptr, nullptr), PF_Err_NONE);
}

TEST_F(GeneralPluginsTest, AlertReachesTheHostsAlerts) {
    EXPECT_EQ(Execute("alert('look ' + 1);", nullptr, nullptr), PF_Err_NONE);
    EXPECT_EQ(m_host.Alerts(), std::vector<std::string>{"look 1"});
}

TEST_F(GeneralPluginsTest, CauseIdleRoutinesWakesTheIdleLoopOnce) {
    GeneralPlugins& general = m_host.General();
    // IdleRequested starts false, so the request seen below can only come from the suite call.
    EXPECT_FALSE(general.IdleRequested());
    {
        AEGP_SuiteHandler suites(m_host.Basic());
        suites.Get<AEGP_UtilitySuite6>().AEGP_CauseIdleRoutinesToBeCalled();
    }
    EXPECT_TRUE(general.IdleRequested());
    // IdleWhileRequested reports one pass for the single request and clears it, so the flag reads
    // false afterwards.
    EXPECT_EQ(general.IdleWhileRequested(), 1);
    EXPECT_FALSE(general.IdleRequested());
}

// A suite type usable with AEGP_SuiteHandler::Get: the name and version it is acquired by,
// followed by its function table.
struct AddedSuite {
    static constexpr const char* kName = "Test Added Suite";
    static constexpr A_long kVersion = 3;
    int (*Answer)();
};

TEST_F(GeneralPluginsTest, SuitesAddedByAPluginAreAcquiredByNameAndVersionUntilShutDown) {
    // The table is static so that the address handed to AddSuite stays valid for as long as the
    // host may give it out.
    static const AddedSuite added{[] { return 42; }};
    {
        AEGP_SuiteHandler suites(m_host.Basic());
        EXPECT_EQ(suites.Get<SPSuitesSuite2>().AddSuite(nullptr, nullptr, AddedSuite::kName,
                                                        AddedSuite::kVersion, 1, &added, nullptr),
                  kSPNoError);
        // Get finds the added suite by kName and kVersion, just as it finds the host's own suites.
        EXPECT_EQ(suites.Get<AddedSuite>().Answer(), 42);
    }
    const void* wrongVersion = nullptr;
    // The same name under a different version is refused.
    EXPECT_NE(m_host.Basic()->AcquireSuite(AddedSuite::kName, 2, &wrongVersion), kSPNoError);
    // After Shutdown even the right name and version are refused, so suites added by plug-ins do
    // not outlive it.
    m_host.General().Shutdown();
    const void* gone = nullptr;
    EXPECT_NE(m_host.Basic()->AcquireSuite(AddedSuite::kName, AddedSuite::kVersion, &gone), kSPNoError);
}

TEST_F(GeneralPluginsTest, MenuCommandsAreUniqueAndEnabledOnRequest) {
    AEGP_SuiteHandler suites(m_host.Basic());
    const AEGP_CommandSuite1& command = suites.Get<AEGP_CommandSuite1>();
    AEGP_Command first = 0;
    AEGP_Command second = 0;
    command.AEGP_GetUniqueCommand(&first);
    command.AEGP_GetUniqueCommand(&second);
    EXPECT_NE(first, second);
    EXPECT_EQ(command.AEGP_InsertMenuCommand(first, "Item", 14, AEGP_MENU_INSERT_AT_BOTTOM), PF_Err_NONE);
    // The same command cannot be inserted twice, and a command that was never inserted cannot be
    // enabled.
    EXPECT_NE(command.AEGP_InsertMenuCommand(first, "Again", 14, AEGP_MENU_INSERT_AT_BOTTOM), PF_Err_NONE);
    EXPECT_NE(command.AEGP_EnableCommand(second), PF_Err_NONE) << "not in a menu";
    EXPECT_EQ(command.AEGP_EnableCommand(first), PF_Err_NONE);
    // Only one menu entry exists, because second was never inserted and the repeated insert of
    // first failed.
    ASSERT_EQ(m_host.General().Menu().size(), 1u);
    EXPECT_TRUE(m_host.General().Menu()[0].enabled);
}

TEST_F(GeneralPluginsTest, LoadingALibraryWithoutEntryPointFails) {
    // This test module has no entry point, so Load throws rather than returning a plug-in.
    EXPECT_THROW(m_host.General().Load(TestModulePath("aehost_crossmem_module_A")), std::runtime_error);
}

}  // namespace
}  // namespace aehost
