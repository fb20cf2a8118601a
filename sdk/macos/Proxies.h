#pragma once
// The system configuration's proxy settings (the dynamic store's proxies dictionary), as the network
// preferences set them for the user's session.

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace macos {

/// One value of the dictionary: a number, a text, or a value of another kind, which converts to neither.
struct ProxySetting {
    enum class Kind { kNumber, kText, kOther };
    Kind kind = Kind::kOther;
    long long number = 0;
    std::string text;

    static ProxySetting Number(long long value) { return {Kind::kNumber, value, {}}; }
    static ProxySetting Text(std::string value) { return {Kind::kText, 0, std::move(value)}; }
};

using ProxySettings = std::map<std::string, ProxySetting, std::less<>>;

/// Keys of the HTTP proxy: whether it is on (a number, 0 off), its host (a text), its port (a number).
inline constexpr char kProxiesHTTPEnable[] = "HTTPEnable";
inline constexpr char kProxiesHTTPProxy[] = "HTTPProxy";
inline constexpr char kProxiesHTTPPort[] = "HTTPPort";

/// A copy of the session's proxy settings; nullopt when the store holds none. Thread-safe.
/// Here they are kept in <UserRuntimeFolder()>/<SessionScopedName("proxies")>, one "key kind value" line
/// per setting (kind "number", "text" or another word); lines that do not read so are skipped.
std::optional<ProxySettings> CopyProxies();

/// Replaces the session's proxy settings, as the network preferences do; nullopt removes them. Keys and
/// texts holding a line break are refused (false), as are keys holding a space.
bool SetProxies(const std::optional<ProxySettings>& settings);

}  // namespace macos
