/*
 * Checks text conversion between code points, UTF-16 and UTF-8. Single code points are encoded at
 * each length boundary. Malformed input such as lone surrogates, stray continuation bytes,
 * truncated or overlong sequences, encoded surrogates and values above 0x10FFFF becomes the
 * replacement character rather than being dropped or passed through. OX_UTF16View reads a
 * zero-terminated buffer up to its terminator.
 */
#include "foundation/OXLD_TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextEncoding, SingleWideCharToUTF8Boundaries) {
    struct Case {
        char32_t codePoint;
        std::string_view utf8;
    };
    // Row pairs sit either side of each switch from one to two, two to three and three to four
    // bytes; the last two rows lie past the last code point and give the three-byte replacement.
    const Case cases[] = {
        {0x0, std::string_view("\0", 1)},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, "\xEF\xBF\xBD"},
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        // Prefilled with 'x' so the loop below can see that every byte after the encoding is set
        // to zero.
        std::array<char, 4> out{'x', 'x', 'x', 'x'};
        const int count = SingleWideCharToUTF8(c.codePoint, out);
        EXPECT_EQ(std::string_view(out.data(), static_cast<size_t>(count)), c.utf8)
            << std::hex << static_cast<uint32_t>(c.codePoint);
        for (size_t i = static_cast<size_t>(count); i < out.size(); ++i) EXPECT_EQ(out[i], '\0');
    }
}

TEST(TextEncoding, Utf16ToUtf8) {
    struct Case {
        const char* name;
        std::u16string_view text;
        std::string_view utf8;
    };
    const Case cases[] = {
        {"ascii", u"C:\\Plug-ins\\Daubrix.aex", "C:\\Plug-ins\\Daubrix.aex"},
        {"latin", u"Pinsel\u00e9", "Pinsel\xC3\xA9"},
        {"cjk", u"\u753b", "\xE7\x94\xBB"},
        {"surrogate pair", u"\U0001F58C", "\xF0\x9F\x96\x8C"},
        {"lone high surrogate",
         std::u16string_view(u"a\xD83D"
                             "b"),
         "a\xEF\xBF\xBD"
         "b"},
        {"lone low surrogate at end", std::u16string_view(u"a\xDE00"), "a\xEF\xBF\xBD"},
    };
    // A lone high surrogate before 'b' gives one replacement and keeps the 'b', so the following
    // unit is not swallowed.
    for (const Case& c : cases) EXPECT_EQ(OX_UTF16ToUTF8(c.text), c.utf8) << c.name;
}

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

TEST(TextEncodingTest, UTF8ToUTF16Table) {
    // Each malformed sequence here, of any length, yields a single replacement; the truncated
    // sequence at the end gives one, not two.
    const Utf8Case cases[] = {
        {"ascii path", "/tmp/123.tqf", u"/tmp/123.tqf"},
        {"two-byte letters", "/Users/J\xC3\xBCrgen/\xC3\xA9t\xC3\xA9.tqf",
         u"/Users/J\u00FCrgen/\u00E9t\u00E9.tqf"},
        {"three-byte", "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\1.tqg", u"C:\\\u65E5\u672C\\1.tqg"},
        {"surrogate pair", "\xF0\x9F\x8E\xA8", u"\U0001F3A8"},
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated sequence", "a\xE6\x97", u"a\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"above the last code point", "\xF4\x90\x80\x80", u"\uFFFD"},
    };
    for (const Utf8Case& c : cases) EXPECT_EQ(OX_UTF8ToUTF16(c.utf8), c.utf16) << c.name;
}

TEST(TextEncodingTest, ValidTextRoundTrips) {
    const std::string text = "/Volumes/Kunst \xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x8E\xA8_42.tqp";
    // Valid text, including a four-byte sequence that becomes a surrogate pair, survives both
    // directions byte for byte.
    EXPECT_EQ(OX_UTF16ToUTF8(OX_UTF8ToUTF16(text)), text);
}

TEST(TextEncodingTest, ViewStopsAtTheTerminator) {
    const char16_t units[] = {u'a', u'b', 0, u'c'};
    // The zero ends the view, so 'c' is left out, and a null pointer gives an empty view.
    EXPECT_EQ(OX_UTF16View(units), u"ab");
    EXPECT_TRUE(OX_UTF16View(nullptr).empty());
}

}  // namespace
