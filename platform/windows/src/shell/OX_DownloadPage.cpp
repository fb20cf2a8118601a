// clang-format off
// Before windows.h, whose macros would clash with the parameter table's names.
#include "shell/TavrinUpdateCheck.h"
#include "platform/OX_DownloadPage.h"
// clang-format on

namespace {

constexpr char kOpenVerb[] = "open";

}  // namespace

void OX_OpenDownloadPage(OX_ShellExecute execute) {
    execute(nullptr, kOpenVerb, kDownloadPageAddress, nullptr, nullptr, SW_SHOWNORMAL);
}
