// The update check's proxy on macOS: the HTTP proxy of the system configuration's proxy settings.
#include <climits>
#include <cstddef>
#include <string>

#include "macos/Proxies.h"
#include "shell/TavrinUpdateCheck.h"

namespace {

// The port when the settings name none.
constexpr int kDefaultProxyPort = 1080;
// The longest host the settings give: a text that does not fit this buffer, terminator included, does
// not convert.
constexpr std::size_t kProxyHostBuffer = 256;

// The value as an int; false when it is not a number or does not fit.
bool IntOf(const macos::ProxySetting& setting, int& value) {
    if (setting.kind != macos::ProxySetting::Kind::kNumber) return false;
    if (setting.number < INT_MIN || setting.number > INT_MAX) return false;
    value = int(setting.number);
    return true;
}

// The value as ASCII text; false when it is not a text, holds another character or is too long.
bool AsciiOf(const macos::ProxySetting& setting, std::string& text) {
    if (setting.kind != macos::ProxySetting::Kind::kText || setting.text.size() >= kProxyHostBuffer)
        return false;
    for (const char c : setting.text) {
        if (static_cast<unsigned char>(c) > 0x7f) return false;
    }
    text = setting.text;
    return true;
}

const macos::ProxySetting* Find(const macos::ProxySettings& settings, const char* key) {
    const auto found = settings.find(key);
    return found != settings.end() ? &found->second : nullptr;
}

}  // namespace

std::string getProxy() {
    const std::optional<macos::ProxySettings> settings = macos::CopyProxies();
    if (!settings) return {};
    int enable = 0;
    if (const macos::ProxySetting* on = Find(*settings, macos::kProxiesHTTPEnable);
        on == nullptr || !IntOf(*on, enable))
        enable = 0;
    std::string host;
    if (const macos::ProxySetting* named = Find(*settings, macos::kProxiesHTTPProxy);
        named == nullptr || !AsciiOf(*named, host))
        enable = 0;
    int port = kDefaultProxyPort;
    if (const macos::ProxySetting* given = Find(*settings, macos::kProxiesHTTPPort);
        given != nullptr && !IntOf(*given, port))
        enable = 0;
    if (enable <= 0) return {};
    return host + ":" + std::to_string(port);
}
