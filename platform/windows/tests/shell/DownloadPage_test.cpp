// The download page on Windows: the shell's open verb gets the product's constant address with the
// normal show state, and nothing else. A recorder stands in for the shell, so no browser starts.
// clang-format off
// Before windows.h, whose macros would clash with the parameter table's names.
#include "shell/TavrinUpdateCheck.h"
#include "platform/OX_DownloadPage.h"
// clang-format on

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ShellCall {
    HWND window;
    std::string verb, file;
    bool parameters, folder;
    INT show;
};
std::vector<ShellCall> calls;

HINSTANCE WINAPI RecordShell(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                             INT show) {
    calls.push_back({window, verb != nullptr ? verb : "", file != nullptr ? file : "", parameters != nullptr,
                     folder != nullptr, show});
    return reinterpret_cast<HINSTANCE>(2);  // a failure code: nothing is reported either way
}

TEST(DownloadPage, TheShellOpensTheConstantAddress) {
    OX_OpenDownloadPage(RecordShell);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].window, nullptr);
    EXPECT_EQ(calls[0].verb, "open");
    EXPECT_EQ(calls[0].file, kDownloadPageAddress);
    EXPECT_EQ(calls[0].file.rfind("https://", 0), 0u);
    EXPECT_NE(calls[0].file.find("/downloadable/customer/products/"), std::string::npos);
    EXPECT_FALSE(calls[0].parameters) << "no arguments a command could read";
    EXPECT_FALSE(calls[0].folder);
    EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
}

}  // namespace
