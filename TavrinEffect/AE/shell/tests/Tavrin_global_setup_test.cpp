// Global setup and setdown of the real Daubrix.so, loaded from a plug-in folder the test lays out with
// the preferences, shortcut and log files beside it.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AeHostTest.h"
#include "ShellTestFiles.h"
#include "TavrinEntityStore.h"
#include "TavrinSuiteHandler.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinToolIcons.h"
#include "shell/Tavrin_session_queries.h"
#include "shell/Tavrin_store_addresses.h"
#include "ui/OXLD_Images.h"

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

// The icons come from the bundle's Resources folder beside the plug-in: a readable PNG gives its image,
// a damaged or missing file an empty one in its slot, named in the debug log, and global setup goes on
// either way.
TEST_F(GlobalSetupTest, ToolIconsLoadFromTheResourcesFolderAndMissingOnesStayEmpty) {
    std::vector<unsigned char> png;
    const std::vector<unsigned char> pixels(3 * 2 * 4, 200);
    ASSERT_EQ(lodepng::encode(png, pixels, 3, 2), 0u);
    const std::string resources = "Daubrix.plugin/Contents/Resources/";
    WriteFile(resources + std::string(kToolIconFiles[0]), std::string(png.begin(), png.end()));
    WriteFile(resources + std::string(kToolIconFiles[1]), "not a png");
    WriteFile("DaubrixSecretPrefs.txt", "debugLog 1\n");
    aehost::EffectModule& effect = LoadFromFolder();
    WithGlobalData(effect, [&](const my_global_data& data) {
        ASSERT_NE(data.toolIcons[0].get(), nullptr);
        EXPECT_EQ(data.toolIcons[0]->Width(), 3);
        EXPECT_EQ(data.toolIcons[0]->Height(), 2);
        for (int i = 1; i < kToolIconCount; ++i) {
            ASSERT_NE(data.toolIcons[i].get(), nullptr) << i;
            EXPECT_EQ(data.toolIcons[i]->Width(), 0) << kToolIconFiles[i];
        }
    });
    std::ifstream logFile(m_folder / "DaubrixLog.txt");
    const std::string log{std::istreambuf_iterator<char>(logFile), std::istreambuf_iterator<char>()};
    EXPECT_EQ(log.find(std::string(kToolIconFiles[0])), std::string::npos) << log;
    for (const int missing : {1, 2, kToolIconCount - 1}) {
        EXPECT_NE(
            log.find("tool icon not loaded: " + Folder() + resources + std::string(kToolIconFiles[missing])),
            std::string::npos)
            << log;
    }
}

// The build lays its icons where the plug-in it built looks for them: every slot holds its picture, at
// the size of the button that shows it.
TEST_F(GlobalSetupTest, TheBuiltPluginLoadsEveryToolIcon) {
    aehost::EffectModule& effect = m_host.LoadEffect(aehost::PluginPath(aehost::kDaubrixPluginName));
    WithGlobalData(effect, [&](const my_global_data& data) {
        for (int i = 0; i < kToolIconCount; ++i) {
            ASSERT_NE(data.toolIcons[i].get(), nullptr) << kToolIconFiles[i];
            EXPECT_EQ(data.toolIcons[i]->Width(), ToolIconSide(i)) << kToolIconFiles[i];
            EXPECT_EQ(data.toolIcons[i]->Height(), ToolIconSide(i)) << kToolIconFiles[i];
        }
    });
}

// The stores belong to the monitor: global setup borrows their addresses through the shared suite, and
// without the monitor they stay null.
TEST_F(GlobalSetupTest, StoreAddressesComeFromTheMonitorWhenItIsLoaded) {
    aehost::EffectModule& effect = LoadFromFolder();
    WithGlobalData(effect, [&](const my_global_data& data) {
        EXPECT_EQ(data.frameStore, nullptr);
        EXPECT_EQ(data.brushStore, nullptr);
    });
    setenv("DAUBRIX_DATA_HOME", m_folder.c_str(), 1);
    ASSERT_EQ(m_host.General().Load(aehost::PluginPath("Daubrix_monitor")), PF_Err_NONE);
    void* stores[4] = {};
    {
        TavrinSuiteHandler suite(m_host.Basic());
        ASSERT_TRUE(suite.Held());
        ASSERT_EQ(suite.Suite()->GetFacilitiesPointers(&stores[0], &stores[1], &stores[2], &stores[3]),
                  PF_Err_NONE);
    }
    WithGlobalData(effect, [&](const my_global_data& data) {
        EXPECT_EQ(static_cast<TavrinEntityStore*>(data.frameStore), stores[0]);
        EXPECT_EQ(static_cast<TavrinEntityStore*>(data.fillStore), stores[1]);
        EXPECT_EQ(static_cast<TavrinEntityStore*>(data.glimmetStore), stores[2]);
        EXPECT_EQ(static_cast<TavrinEntityStore*>(data.brushStore), stores[3]);
        EXPECT_NE(data.frameStore, nullptr);
    });
    m_host.General().Shutdown();
}

// Without the monitor no paint can be kept: global setup says so, once; with it, nothing is said.
TEST_F(GlobalSetupTest, GlobalSetupTellsWhenTheMonitorIsMissing) {
    aehost::EffectModule& effect = LoadFromFolder();
    const auto setupMessage = [&] {
        aehost::EffectCall call;
        EXPECT_EQ(m_host.Call(effect, PF_Cmd_GLOBAL_SETUP, call), PF_Err_NONE);
        const std::string message = call.out.return_msg;
        EXPECT_EQ(m_host.Call(effect, PF_Cmd_GLOBAL_SETDOWN, call), PF_Err_NONE);
        return message;
    };
    EXPECT_EQ(setupMessage(), kMonitorMissingMessage);
    setenv("DAUBRIX_DATA_HOME", m_folder.c_str(), 1);
    ASSERT_EQ(m_host.General().Load(aehost::PluginPath("Daubrix_monitor")), PF_Err_NONE);
    EXPECT_EQ(setupMessage(), "");
    m_host.General().Shutdown();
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
