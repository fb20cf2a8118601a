// The update check's proxy read from the system configuration's proxy settings: "host:port" of a
// switched-on HTTP proxy, nothing otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SessionForTest.h"
#include "macos/Proxies.h"
#include "shell/TavrinUpdateCheck.h"

namespace {

using macos::ProxySetting;
using Kind = ProxySetting::Kind;

// Function pointers to ProxySetting's factories, so each case reads as Number(1) or Text("p").
constexpr auto Number = &ProxySetting::Number;
constexpr auto Text = &ProxySetting::Text;
// A setting that is neither number nor text, used where the switch or host has the wrong type.
const ProxySetting kOther{Kind::kOther, 0, "an array"};

// name labels failures, settings are written into the system configuration, and proxy is the
// expected getProxy result, empty for none.
struct ProxyCase {
    const char* name;
    std::vector<std::pair<const char*, ProxySetting>> settings;
    std::string proxy;
};

TEST(SystemProxy, TheSwitchedOnHttpProxyOnly) {
    // 255 characters is the longest host that is accepted; one more yields no proxy.
    const std::string longest(255, 'h');
    // A missing port defaults to 1080; a port of 1 << 32 does not fit an int and yields no proxy.
    const ProxyCase cases[] = {
        {"on, port 8080",
         {{"HTTPEnable", Number(1)}, {"HTTPProxy", Text("proxy.lan")}, {"HTTPPort", Number(8080)}},
         "proxy.lan:8080"},
        {"switched off",
         {{"HTTPEnable", Number(0)}, {"HTTPProxy", Text("proxy.lan")}, {"HTTPPort", Number(8080)}},
         ""},
        {"any positive number is on",
         {{"HTTPEnable", Number(2)}, {"HTTPProxy", Text("p")}, {"HTTPPort", Number(1)}},
         "p:1"},
        {"a negative number is off", {{"HTTPEnable", Number(-1)}, {"HTTPProxy", Text("p")}}, ""},
        {"no switch", {{"HTTPProxy", Text("proxy.lan")}, {"HTTPPort", Number(8080)}}, ""},
        {"a switch that is no number", {{"HTTPEnable", kOther}, {"HTTPProxy", Text("p")}}, ""},
        {"no port: 1080", {{"HTTPEnable", Number(1)}, {"HTTPProxy", Text("proxy.lan")}}, "proxy.lan:1080"},
        {"a port that is no number",
         {{"HTTPEnable", Number(1)}, {"HTTPProxy", Text("p")}, {"HTTPPort", Text("80")}},
         ""},
        {"a port past an int",
         {{"HTTPEnable", Number(1)}, {"HTTPProxy", Text("p")}, {"HTTPPort", Number(1LL << 32)}},
         ""},
        {"no host", {{"HTTPEnable", Number(1)}, {"HTTPPort", Number(8080)}}, ""},
        {"a host that is no text", {{"HTTPEnable", Number(1)}, {"HTTPProxy", kOther}}, ""},
        {"a host beyond ASCII", {{"HTTPEnable", Number(1)}, {"HTTPProxy", Text("pr\xc3\xb6xy")}}, ""},
        {"the longest host", {{"HTTPEnable", Number(1)}, {"HTTPProxy", Text(longest)}}, longest + ":1080"},
        {"a host too long", {{"HTTPEnable", Number(1)}, {"HTTPProxy", Text(longest + "h")}}, ""},
        {"the HTTPS proxy is not the HTTP one", {{"HTTPSEnable", Number(1)}, {"HTTPSProxy", Text("p")}}, ""},
    };
    for (const ProxyCase& c : cases) {
        // Each case gets its own session.
        SessionForTest session;
        macos::ProxySettings settings;
        for (const auto& [key, value] : c.settings) settings[key] = value;
        // A failed SetProxies stops the test and names the case.
        ASSERT_TRUE(macos::SetProxies(settings)) << c.name;
        EXPECT_EQ(getProxy(), c.proxy) << c.name;
    }
}

// With no proxy settings written, getProxy returns the empty text.
TEST(SystemProxy, NoneWithoutSettings) {
    SessionForTest session;
    EXPECT_EQ(getProxy(), "");
}

}  // namespace
