// Daubrix.dll, loaded by the headless host from a folder of the test's, loads its tool icons at global
// setup from the Resources folder beside it through GDI+. Runs under wine.
#include <windows.h>
// After windows.h, which it needs.
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "AeHostTest.h"
#include "ShellTestFiles.h"
#include "platform/OX_WideText.h"
#include "platform/WinImages.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinToolIcons.h"

namespace {

// GDI+'s built-in PNG encoder.
constexpr CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

class ToolIconsDllTest : public ShellTempFolder {
  protected:
    // The host goes first: it holds the DLL, which Windows will not let the folder's removal delete.
    void TearDown() override {
        for (const std::string& leak : m_owner->Leaks()) ADD_FAILURE() << leak;
        m_owner.reset();
        ShellTempFolder::TearDown();
    }
    std::unique_ptr<aehost::AeHost> m_owner = std::make_unique<aehost::AeHost>();
    aehost::AeHost& m_host = *m_owner;
};

// The plug-in sits in a folder with accents, so its path reaches the image layer as UTF-8 that must be
// widened as a whole.
TEST_F(ToolIconsDllTest, IconsLoadFromTheResourcesFolderAndBrokenOnesStayEmpty) {
    const std::string folder = "Effekte \xc3\xa9t\xc3\xa9/";
    {
        OX_ImageRef icon = OX_NewPlatformBitmap(3, 2);
        ASSERT_NE(icon, nullptr);
        icon->SetPixel(2, 1, Gdiplus::Color(255, 0, 200, 0));
        const std::string path = WriteFile(folder + "Resources/" + std::string(kToolIconFiles[0]), "");
        ASSERT_EQ(icon->Save(Utf8ToWide(path).c_str(), &kPngEncoder, nullptr), Gdiplus::Ok);
    }
    WriteFile(folder + "Resources/" + std::string(kToolIconFiles[1]), "not a png");
    const std::filesystem::path plugin = m_folder / Utf8Path(folder + "Daubrix.dll");
    std::filesystem::copy_file(aehost::PluginPath(aehost::kDaubrixPluginName), plugin);
    aehost::EffectModule& effect = m_host.LoadEffect(Utf8(plugin));

    aehost::EffectCall call;
    ASSERT_EQ(m_host.Call(effect, PF_Cmd_GLOBAL_SETUP, call), PF_Err_NONE);
    const PF_HandleCallbacks& handles = m_host.Utils()->handles;
    const auto& data = *static_cast<my_global_data*>(handles.host_lock_handle(effect.globalData));
    ASSERT_NE(data.toolIcons[0].get(), nullptr);
    EXPECT_EQ(data.toolIcons[0]->Width(), 3);
    EXPECT_EQ(data.toolIcons[0]->Height(), 2);
    if (data.toolIcons[0]->Image() != nullptr) {
        const OX_HostPixels pixels = OX_DrawPlatformImage(OX_Rect{0, 0, 2, 3}, *data.toolIcons[0]->Image());
        ASSERT_EQ(pixels.bytes.size(), 24u);
        const std::uint8_t* last = &pixels.bytes[20];
        EXPECT_EQ((std::vector<int>{last[0], last[1], last[2], last[3]}), (std::vector<int>{255, 0, 200, 0}));
    }
    for (int i = 1; i < kToolIconCount; ++i) {
        ASSERT_NE(data.toolIcons[i].get(), nullptr) << i;
        EXPECT_EQ(data.toolIcons[i]->Width(), 0) << kToolIconFiles[i];
    }
    handles.host_unlock_handle(effect.globalData);
    EXPECT_EQ(m_host.Call(effect, PF_Cmd_GLOBAL_SETDOWN, call), PF_Err_NONE);
}

}  // namespace
