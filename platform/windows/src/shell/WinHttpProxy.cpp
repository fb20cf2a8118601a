// The update check's proxy on Windows: the current user's manual proxy of the system's Internet settings,
// exactly as configured (a host and port, or a per-protocol list); empty with automatic detection on, with
// no manual proxy, or when the settings cannot be read, and the check then connects directly.
// clang-format off
// Before windows.h, whose macros would clash with the parameter table's names.
#include "shell/TavrinUpdateCheck.h"
#include <windows.h>
#include <winhttp.h>
// clang-format on

#include "platform/OX_WideText.h"

namespace {

// The strings of a proxy configuration belong to the caller, who frees them with GlobalFree.
struct ProxyConfig {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    ~ProxyConfig() {
        for (LPWSTR text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass})
            if (text != nullptr) GlobalFree(text);
    }
};

}  // namespace

std::string getProxy() {
    // A session with the default proxy access is opened (and closed again) before the settings are read.
    if (HINTERNET session = WinHttpOpen(L"Daubrix", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                        WINHTTP_NO_PROXY_BYPASS, 0))
        WinHttpCloseHandle(session);
    ProxyConfig proxy;
    if (!WinHttpGetIEProxyConfigForCurrentUser(&proxy.config)) return {};
    if (proxy.config.fAutoDetect || proxy.config.lpszProxy == nullptr) return {};
    return WideToNarrow(proxy.config.lpszProxy);
}
