// Daubrix.dll's pen window through global setup and setdown in the headless host, under wine with the
// stand-in WinTab driver: the window's class belongs to the DLL and goes with global setdown, so that the
// DLL loaded again (at another address) never has a window run the code of the one before.
#include <windows.h>
// After windows.h, which it needs.
#include <gtest/gtest.h>

#include "AeHostTest.h"
#include "platform/WintabClient.h"

namespace {

bool PenWindowClassOf(HINSTANCE module) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    return GetClassInfoExW(module, kPenHandlerWindowClass, &info) != 0;
}

TEST(PenWindowDllTest, ThePenWindowsClassIsTheDllsAndGoesAtGlobalSetdown) {
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        aehost::AeHost host;
        aehost::EffectModule& effect = host.LoadEffect(aehost::PluginPath(aehost::kDaubrixPluginName));
        aehost::EffectCall call;
        ASSERT_EQ(host.Call(effect, PF_Cmd_GLOBAL_SETUP, call), PF_Err_NONE);
        const HMODULE dll = GetModuleHandleW(L"Daubrix.dll");
        ASSERT_NE(dll, nullptr);
        EXPECT_TRUE(PenWindowClassOf(dll)) << "the DLL's class";
        EXPECT_FALSE(PenWindowClassOf(GetModuleHandleW(nullptr))) << "none of the host's program";
        EXPECT_EQ(host.Call(effect, PF_Cmd_GLOBAL_SETDOWN, call), PF_Err_NONE);
        EXPECT_FALSE(PenWindowClassOf(dll)) << "gone with global setdown";
        for (const std::string& leak : host.Leaks()) ADD_FAILURE() << leak;
    }
}

}  // namespace
