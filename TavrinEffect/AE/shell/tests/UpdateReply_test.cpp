// The version-check service's reply and the proxy text.
#include "UpdateReply.h"

#include <gtest/gtest.h>

namespace {

using namespace tavrin;

// Wraps the version text in a reply that has "downloads" and the key word, so each case tests only
// how the version text is read.
std::string Reply(const std::string& version) {
    return R"({"product":"Daubrix","downloads":{"mac":"x","version":")" + version + R"(","size":3}})";
}

TEST(UpdateReplyTest, VersionsAndWhetherTheyAreNewer) {
    struct Case {
        std::string reply;
        bool read;
        VersionInfo version;
        bool newer;
    };
    // The cases place the running version between 2.1.2 and 2.1.3: 2.1.3, 2.2 and 3 are newer,
    // while 2.1.2 and lower are not. A field beyond the int range reads as 2147483647, and text
    // without digits reads as 0.0.0.
    const Case cases[] = {
        {Reply("2.1.3"), true, {2, 1, 3}, true},
        {Reply("2.1.2"), true, {2, 1, 2}, false},
        {Reply("2.0.9"), true, {2, 0, 9}, false},
        {Reply("1.9.9"), true, {1, 9, 9}, false},
        {Reply("3"), true, {3, 0, 0}, true},
        {Reply("2.2"), true, {2, 2, 0}, true},
        {Reply("2..1.3"), true, {2, 1, 3}, true},   // empty fields dropped
        {Reply("2.1.3.4"), true, {2, 1, 3}, true},  // a fourth field ignored
        {Reply("beta"), true, {0, 0, 0}, false},
        {Reply("99999999999.1"), true, {2147483647, 1, 0}, true},
        {R"({"downloads":{"versions":{}},"x":{"version":"2.5.0"}})", false, {}, false},  // "}" between
        {R"({"version":"2.5.0"})", false, {}, false},                                    // no "downloads"
        {R"({"downloads":{}})", false, {}, false},                                       // no key word
        {"", false, {}, false},
    };
    for (const Case& c : cases) {
        VersionInfo version;
        EXPECT_EQ(ReadVersionReply(c.reply, "version", version), c.read) << c.reply;
        // The fields are checked only for replies that were read, since a refused reply may leave
        // them as they were.
        if (!c.read) continue;
        EXPECT_EQ(version.major, c.version.major) << c.reply;
        EXPECT_EQ(version.minor, c.version.minor) << c.reply;
        EXPECT_EQ(version.patch, c.version.patch) << c.reply;
        EXPECT_EQ(IsNewerVersion(version), c.newer) << c.reply;
    }
}

TEST(UpdateReplyTest, ProxyText) {
    // A zero flag, or an empty host with a set flag, gives no proxy text. Otherwise the text is
    // host:port.
    EXPECT_EQ(ProxyText(0, "proxy.example", 8080), "");
    EXPECT_EQ(ProxyText(1, "proxy.example", 8080), "proxy.example:8080");
    EXPECT_EQ(ProxyText(1, "proxy.example", 1080), "proxy.example:1080");
    EXPECT_EQ(ProxyText(1, "", 8080), "");
}

}  // namespace
