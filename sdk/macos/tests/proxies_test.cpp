// The session's proxy settings: what the network preferences set is what a copy reads, in this session only.

#include "macos/Proxies.h"

#include <gtest/gtest.h>

#include <fstream>

#include "SessionForTest.h"
#include "macos/Session.h"

namespace {

using macos::ProxySetting;
using Kind = ProxySetting::Kind;

// Aliases for ProxySetting's builders of a number setting and a text setting, callable as plain
// functions.
constexpr auto Number = &ProxySetting::Number;
constexpr auto Text = &ProxySetting::Text;

TEST(Proxies, NoneUntilSetAndNoneAgainOnceRemoved) {
    SessionForTest session;
    // An absent dictionary (nullopt) differs from an empty one: setting an empty dictionary reads
    // back as present, and setting nullopt removes it.
    EXPECT_FALSE(macos::CopyProxies().has_value());
    ASSERT_TRUE(macos::SetProxies(macos::ProxySettings{}));
    ASSERT_TRUE(macos::CopyProxies().has_value()) << "an empty dictionary is still a dictionary";
    EXPECT_TRUE(macos::CopyProxies()->empty());
    ASSERT_TRUE(macos::SetProxies(std::nullopt));
    EXPECT_FALSE(macos::CopyProxies().has_value());
}

TEST(Proxies, EveryKindReadsBackAsSet) {
    SessionForTest session;
    // The negative port checks the sign, the kOther entry checks that a kind with neither number
    // nor text survives, and the trailing space checks that text is not trimmed.
    const macos::ProxySettings set{{macos::kProxiesHTTPEnable, Number(1)},
                                   {macos::kProxiesHTTPProxy, Text("proxy.example.com")},
                                   {macos::kProxiesHTTPPort, Number(-8080)},
                                   {"ExceptionsList", {Kind::kOther, 0, "an array"}},
                                   {"ProxyAutoConfigURLString", Text("spaced text ")}};
    ASSERT_TRUE(macos::SetProxies(set));
    const auto copy = macos::CopyProxies();
    ASSERT_TRUE(copy.has_value());
    ASSERT_EQ(copy->size(), set.size());
    for (const auto& [key, setting] : set) {
        const ProxySetting& read = copy->at(key);
        EXPECT_EQ(read.kind, setting.kind) << key;
        EXPECT_EQ(read.number, setting.number) << key;
        EXPECT_EQ(read.text, setting.text) << key;
    }
}

TEST(Proxies, EachSessionHasItsOwn) {
    SessionForTest first;
    ASSERT_TRUE(macos::SetProxies(macos::ProxySettings{{macos::kProxiesHTTPEnable, Number(1)}}));
    SessionForTest second;
    EXPECT_FALSE(macos::CopyProxies().has_value());
}

TEST(Proxies, LineBreaksAndSpacedKeysAreRefused) {
    SessionForTest session;
    // A key with a space is refused.
    EXPECT_FALSE(macos::SetProxies(macos::ProxySettings{{"HTTP Proxy", Text("x")}}));
    // A value with a line break is refused: its second line reads like a stored setting line, in
    // the one-setting-per-line format shown below.
    EXPECT_FALSE(
        macos::SetProxies(macos::ProxySettings{{macos::kProxiesHTTPProxy, Text("a\nHTTPEnable number 1")}}));
    // A refused set stores nothing, so the earlier state (none) remains.
    EXPECT_FALSE(macos::CopyProxies().has_value()) << "nothing was stored";
}

// Lines that do not read as a setting are skipped, the others kept.
TEST(Proxies, UnreadableLinesAreSkipped) {
    SessionForTest session;
    {
        // Writes the session's proxies file directly, one "key kind value" line per setting.
        std::ofstream file(macos::UserRuntimeFolder() / macos::SessionScopedName("proxies"));
        // "80x" is not a whole number, "nokind" has no kind and value, and " number 3" has an
        // empty key. Only the HTTPEnable and HTTPProxy lines read as settings.
        file << "HTTPPort number 80x\nHTTPEnable number 1\nnokind\n number 3\nHTTPProxy text host\n";
    }
    const auto copy = macos::CopyProxies();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->size(), 2u);
    EXPECT_EQ(copy->at(macos::kProxiesHTTPEnable).number, 1);
    EXPECT_EQ(copy->at(macos::kProxiesHTTPProxy).text, "host");
}

}  // namespace
