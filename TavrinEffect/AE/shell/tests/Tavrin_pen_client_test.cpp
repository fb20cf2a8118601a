// The effect's pen client at global setup and setdown, through the real Daubrix.so loaded from a plug-in
// folder with (or without) the real tablet server bundle beside it, each test in a session of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AeHostTest.h"
#include "PenClientTestSupport.h"
#include "PenHelperTestKit.h"
#include "TabletClient.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/UiWindows.h"
#include "macos/Connection.h"
#include "macos/EventMonitor.h"
#include "macos/Workspace.h"
#include "shell/TavrinGlobalData.h"
#include "ui/UIeventData.h"

namespace {

using pentest::kWait;

macos::Event TabletPoint(int x) {
    macos::Event event;
    event.type = macos::EventType::kTabletPoint;
    event.subtype = macos::EventSubtype::kTabletPoint;
    event.absoluteX = x;
    event.absoluteY = x;
    event.pressure = 0.75f;
    return event;
}

class PenClientTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const std::string& leak : m_host.Leaks()) ADD_FAILURE() << leak;
    }
    // The effect copied into the session's plug-in folder, where the server bundle goes.
    aehost::EffectModule& LoadBeside(bool withServer) {
        const std::filesystem::path plugins = m_session.Folder() / "plugins";
        std::filesystem::create_directories(plugins);
        if (withServer) m_bundle = m_session.MakeServerBundle();
        const std::filesystem::path plugin = plugins / "Daubrix.so";
        std::filesystem::copy_file(aehost::PluginPath(aehost::kDaubrixPluginName), plugin);
        aehost::EffectModule& effect = m_host.LoadEffect(plugin.string());
        aehost::EffectCall call;
        EXPECT_EQ(m_host.Call(effect, PF_Cmd_GLOBAL_SETUP, call), PF_Err_NONE);
        return effect;
    }
    void Setdown(aehost::EffectModule& effect) {
        aehost::EffectCall call;
        EXPECT_EQ(m_host.Call(effect, PF_Cmd_GLOBAL_SETDOWN, call), PF_Err_NONE);
    }
    // What `use` makes of the effect's own pen connection (null without one), the global data locked.
    template <typename Use>
    auto WithOwnPen(aehost::EffectModule& effect, Use use) {
        const PF_HandleCallbacks& handles = m_host.Utils()->handles;
        auto* global = static_cast<my_global_data*>(handles.host_lock_handle(effect.globalData));
        const auto result = use(global->uiGlobalSetup != nullptr ? global->uiGlobalSetup->penApi : nullptr);
        handles.host_unlock_handle(effect.globalData);
        return result;
    }
    // The effect's own pen connection, as the brush element's pointer sampler copies it.
    GraphicPenApiData PenOf(aehost::EffectModule& effect) {
        return WithOwnPen(effect, [](GraphicPenApiData* pen) { return pen ? *pen : GraphicPenApiData{}; });
    }
    // Whether the effect's own connection reaches the server it launched: at global setup, or, where a
    // loaded machine started the server after the effect's wait ended, at the checkup its next event runs.
    bool ConnectsToTheServer(aehost::EffectModule& effect) {
        return pentest::WaitUntil(
            [&] {
                return WithOwnPen(
                    effect, [](GraphicPenApiData* pen) { return pen && TabletCheckDriverConnection(*pen); });
            },
            kWait);
    }
    // An instance on a new footage layer, its parameters set up.
    aehost::EffectInstance* Apply(aehost::EffectModule& effect) {
        aehost::EffectCall setup;
        EXPECT_EQ(m_host.Call(effect, PF_Cmd_PARAMS_SETUP, setup), PF_Err_NONE);
        aehost::Comp& comp = m_host.GetProject().AddComp("comp");
        aehost::Layer& layer = m_host.GetProject().AddLayer(comp, &m_host.GetProject().AddFootage("footage"));
        aehost::EffectInstance* instance = nullptr;
        EXPECT_EQ(aehost::ApplyEffect(m_host, effect, layer, &instance), PF_Err_NONE);
        return instance;
    }
    std::size_t RunningServers() const {
        return macos::RunningApplicationsWithBundleIdentifier(m_session.BundleIdentifier()).size();
    }

    pentest::PenTestSession m_session;
    aehost::AeHost m_host;
    std::filesystem::path m_bundle;
};

// A running server is joined: the pointer sampler's copy of the connection reads the pen, and leaving
// at setdown keeps the server for its other retainer.
TEST_F(PenClientTest, GlobalSetupJoinsTheRunningServerAndItsCopyReadsThePen) {
    m_bundle = m_session.MakeServerBundle();
    const auto bundle = macos::BundleWithPath(m_bundle);
    ASSERT_TRUE(bundle.has_value());
    macos::LaunchApplication(*bundle);  // this test is the launcher: its retainer stays
    ASSERT_TRUE(pentest::WaitUntil([] { return macos::Connection::Lookup(kTabletConnectionName) != nullptr; },
                                   kWait));
    aehost::EffectModule& effect = LoadBeside(false);
    const GraphicPenApiData pen = PenOf(effect);
    EXPECT_EQ(std::string(pen.serverAppPath), m_bundle.string());
    ASSERT_TRUE(pen.connected);
    EXPECT_EQ(RunningServers(), 1u);
    GraphicPenApiData samplerCopy = pen;
    ASSERT_EQ(macos::PostGlobalEvents(std::vector<macos::Event>{TabletPoint(120)}), 1u);
    GraphicPenStateData state;
    ASSERT_TRUE(pentest::WaitUntil([&] { return GetCurrentTabletState(samplerCopy, state); }, kWait));
    EXPECT_EQ(state.x, 120.0f);
    EXPECT_EQ(state.pressure, 0.75f);
    Setdown(effect);
    EXPECT_EQ(RunningServers(), 1u) << "the launcher still retains the server";
}

// Without a running server the effect launches the bundle beside it; leaving at setdown ends it.
TEST_F(PenClientTest, GlobalSetupLaunchesTheServerBesideThePluginAndSetdownLetsItGo) {
    aehost::EffectModule& effect = LoadBeside(true);
    ASSERT_TRUE(pentest::WaitUntil([&] { return RunningServers() == 1; }, kWait));
    ASSERT_TRUE(ConnectsToTheServer(effect)) << "the server never answered";
    Setdown(effect);
    EXPECT_TRUE(pentest::ServerEndsOnEvents(m_session.BundleIdentifier(), kWait))
        << "the effect was its only retainer";
}

// No bundle beside the plug-in: nothing starts, and the effect works with the mouse alone.
TEST_F(PenClientTest, WithoutTheServerTheEffectWorksWithTheMouse) {
    aehost::EffectModule& effect = LoadBeside(false);
    const GraphicPenApiData pen = PenOf(effect);
    EXPECT_FALSE(pen.connected);
    EXPECT_EQ(RunningServers(), 0u);
    aehost::EffectInstance* instance = Apply(effect);
    ASSERT_NE(instance, nullptr);
    {
        aehost::UiHost ui(m_host);
        aehost::UiWindow& window = ui.OpenWindow(PF_Window_COMP, 64, 64);
        EXPECT_EQ(ui.OpenContext(effect, instance, window), PF_Err_NONE);
        EXPECT_EQ(ui.DeliverClick(effect, instance, window, {{10, 10}, {20, 20}}), PF_Err_NONE);
        EXPECT_EQ(ui.CloseContext(effect, instance, window), PF_Err_NONE);
    }
    EXPECT_EQ(aehost::UnloadEffect(m_host, effect), PF_Err_NONE);
}

// The next event's check finds the server gone and launches it again.
TEST_F(PenClientTest, TheNextEventRelaunchesAServerThatWentAway) {
    aehost::EffectModule& effect = LoadBeside(true);
    ASSERT_TRUE(pentest::WaitUntil([&] { return RunningServers() == 1; }, kWait));
    ASSERT_TRUE(ConnectsToTheServer(effect)) << "the server never answered";
    const auto first = macos::RunningApplicationsWithBundleIdentifier(m_session.BundleIdentifier());
    pentest::StopApplications(m_session.BundleIdentifier());
    aehost::EffectInstance* instance = Apply(effect);
    ASSERT_NE(instance, nullptr);
    {
        aehost::UiHost ui(m_host);
        aehost::UiWindow& window = ui.OpenWindow(PF_Window_COMP, 64, 64);
        EXPECT_EQ(ui.OpenContext(effect, instance, window), PF_Err_NONE);
        EXPECT_TRUE(pentest::WaitUntil([&] { return RunningServers() == 1; }, kWait));
        EXPECT_NE(macos::RunningApplicationsWithBundleIdentifier(m_session.BundleIdentifier()), first);
        EXPECT_EQ(ui.CloseContext(effect, instance, window), PF_Err_NONE);
    }
    EXPECT_EQ(aehost::UnloadEffect(m_host, effect), PF_Err_NONE);
}

}  // namespace
