// Global setup and setdown of the real Daubrix.so, loaded from a plug-in folder the test lays out with
// the preferences, shortcut and log files beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AeHostTest.h"
#include "ShellTestFiles.h"
#include "shell/TavrinGlobalData.h"
#include "shell/Tavrin_session_queries.h"

namespace {

class GlobalSetupTest : public ShellTempFolder {
  protected:
    // The effect copied into the test's folder, so that the files beside it are the test's.
    aehost::EffectModule& LoadFromFolder() {
        const std::filesystem::path plugin = m_folder / "Daubrix.so";
        std::filesystem::copy_file(aehost::PluginPath(aehost::kDaubrixPluginName), plugin);
        return m_host.LoadEffect(plugin.string());
    }
    // Runs the check on the effect's global data between global setup and setdown.
    template <class Check>
    void WithGlobalData(aehost::EffectModule& effect, Check check) {
        aehost::EffectCall call;
        ASSERT_EQ(m_host.Call(effect, PF_Cmd_GLOBAL_SETUP, call), PF_Err_NONE);
        const PF_HandleCallbacks& handles = m_host.Utils()->handles;
        check(*static_cast<my_global_data*>(handles.host_lock_handle(effect.globalData)));
        handles.host_unlock_handle(effect.globalData);
        EXPECT_EQ(m_host.Call(effect, PF_Cmd_GLOBAL_SETDOWN, call), PF_Err_NONE);
    }
    void TearDown() override {
        for (const std::string& leak : m_host.Leaks()) ADD_FAILURE() << leak;
        ShellTempFolder::TearDown();
    }
    std::string Folder() const { return m_folder.string() + "/"; }

    aehost::AeHost m_host;
};

TEST_F(GlobalSetupTest, WithoutFilesTheDefaultsStand) {
    aehost::EffectModule& effect = LoadFromFolder();
    WithGlobalData(effect, [&](const my_global_data& data) {
        EXPECT_EQ(data.pluginFolder, Folder());
        EXPECT_EQ(std::string(data.pluginPath), Folder() + "Daubrix.so");
        EXPECT_STREQ(data.prefsPath, "");
        EXPECT_TRUE(data.hideBrushParams);
        EXPECT_EQ(data.shortcuts.Entries().size(), 7u);
        EXPECT_NE(data.stateArbHandler, nullptr);
        EXPECT_NE(data.keyframeArbHandler, nullptr);
        EXPECT_EQ(data.pluginID, 1) << "registered as the host's first plug-in";
    });
    EXPECT_EQ(m_host.App().Registered(), std::vector<std::string>{"Daubrix"});
}

TEST_F(GlobalSetupTest, PreferencesShortcutsAndLogAreReadFromThePluginFolder) {
    const std::string cache = Folder() + "cache";
    std::filesystem::create_directories(cache);
    WriteFile("DaubrixSecretPrefs.txt",
              "defaultCachePath=" + cache + "\nshowBrushParams 0\ndynamicUpdate 1\ndebugLog 1\n");
    WriteFile("Daubrix_keyboard_shortcuts.txt", R"([{"type": "fill", "key": "q", "mods": ["shift"]}])");
    aehost::EffectModule& effect = LoadFromFolder();
    WithGlobalData(effect, [&](const my_global_data& data) {
        EXPECT_EQ(data.defaultCachePath, cache);
        EXPECT_FALSE(data.hideBrushParams);
        EXPECT_EQ(std::string(data.prefsPath), Folder() + "DaubrixSecretPrefs.txt");
        ASSERT_EQ(data.shortcuts.Entries().size(), 1u);
        EXPECT_EQ(data.shortcuts.Entries()[0].key, 'q');
    });
    EXPECT_TRUE(std::filesystem::exists(m_folder / "DaubrixLog.txt"));
}

// The host never receives the handle, so global setup frees everything it made.
TEST_F(GlobalSetupTest, RefusedRegistrationLeavesNothingBehind) {
    aehost::EffectModule& effect = LoadFromFolder();
    m_host.App().RefuseRegistration(PF_Err_INVALID_CALLBACK);
    aehost::EffectCall call;
    EXPECT_EQ(m_host.Call(effect, PF_Cmd_GLOBAL_SETUP, call), PF_Err_INVALID_CALLBACK);
    EXPECT_EQ(call.out.global_data, nullptr);
    EXPECT_EQ(m_host.Memory().OutstandingBlocks(), 0);
}

TEST_F(GlobalSetupTest, NoGlobalHandleIsAnInternalError) {
    aehost::EffectModule& effect = LoadFromFolder();
    m_host.Memory().FailSizesAtOrAbove(6656);
    aehost::EffectCall call;
    EXPECT_EQ(m_host.Call(effect, PF_Cmd_GLOBAL_SETUP, call), PF_Err_INTERNAL_STRUCT_DAMAGED);
    m_host.Memory().ClearFailures();
}

TEST_F(GlobalSetupTest, MultiprocessingWarningFollowsVersionAndPreference) {
    aehost::EffectModule& effect = LoadFromFolder();
    struct Case {
        A_short major, minor;
        const char* value;  // null: no key
        bool on;
    };
    const Case cases[] = {
        {13, 5, nullptr, false}, {13, 8, "1", true},  {13, 0, "1", true},
        {13, 9, "1", false},     {12, 2, "1", false}, {13, 5, "0", false},
    };
    for (const Case& c : cases) {
        aehost::AeHost& host = m_host;
        if (c.value != nullptr) host.App().SetPreference("MP - CS5 - 4", "MP - Enable", c.value);
        host.SetSpecVersion(c.major, c.minor);
        PF_InData in = host.MakeInData(effect, nullptr);
        EXPECT_EQ(IsMPOn(&in), c.on) << c.major << "." << c.minor << " " << (c.value ? c.value : "none");
        host.App().SetPreference("MP - CS5 - 4", "MP - Enable", "");
    }
}

}  // namespace
