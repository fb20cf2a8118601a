/*
 * Checks the clock and identifier helpers. The clock returns seconds on the same scale as time(),
 * as a floating value carrying milliseconds. OX_GenerateUID64 puts the millisecond count above bit
 * 16 and the low 16 bits of rand() below it, and OX_GenerateUID32 adds rand() to the seconds since
 * the start of 2000 in local time. Reseeding rand() before each call lets the tests predict the
 * random part. The text forms are decimal and read back as strtoull and atoi would.
 */
#include "foundation/OXLD_Utilities.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

std::uint64_t MillisecondsNow() {
    // Truncating seconds times 1000 gives whole milliseconds, comparable with the identifier's
    // upper bits.
    return static_cast<std::uint64_t>(OX_GetSystemTimeAsSecondsWithMiliseconds() * 1000);
}

// Guards the clock against a 32-bit millisecond source, which wraps every 49.7 days and then reads
// far behind time().
TEST(Clock, FollowsTheCalendarClockWithAll64Bits) {
    const std::time_t before = std::time(nullptr);
    const OX_ClockSeconds clock = OX_GetSystemTimeAsSecondsWithMiliseconds();
    const std::time_t after = std::time(nullptr);
    // The reading must fall within a second of the time() values taken on either side of it.
    EXPECT_GE(clock, static_cast<OX_ClockSeconds>(before) - 1);
    EXPECT_LE(clock, static_cast<OX_ClockSeconds>(after) + 1);
    // 4294967.296 seconds is 2^32 milliseconds, which a count cut to 32 bits could never exceed.
    EXPECT_GT(clock, 4294967.296) << "the millisecond count was cut to 32 bits";
}

// A clock of whole seconds never reads between two of them, however long a loaded machine takes between
// readings; one of milliseconds does within the next two seconds.
TEST(Clock, CarriesMilliseconds) {
    const OX_ClockSeconds first = OX_GetSystemTimeAsSecondsWithMiliseconds();
    OX_ClockSeconds reading = first;
    bool betweenSeconds = false;
    // Stops at the first reading with a fractional part, or after two seconds, which is how a
    // whole-seconds clock fails.
    while (!betweenSeconds && reading - first < 2.0) {
        reading = OX_GetSystemTimeAsSecondsWithMiliseconds();
        betweenSeconds = reading != std::floor(reading);
    }
    EXPECT_TRUE(betweenSeconds) << "the clock reads whole seconds only";
}

TEST(UID64, HoldsTheClockMillisecondsAndRandomLowBits) {
    std::srand(1234);
    // Seeding twice with 1234 makes the generator's own rand() call return the value taken here.
    const int expectedRandom = std::rand() & 0xFFFF;
    std::srand(1234);
    const std::uint64_t before = MillisecondsNow();
    const std::uint64_t uid = OX_GenerateUID64();
    const std::uint64_t after = MillisecondsNow();
    EXPECT_EQ(static_cast<int>(uid & 0xFFFF), expectedRandom);
    EXPECT_GE(uid >> 16, before - 1);  // the product of the division and multiplication may be one less
    EXPECT_LE(uid >> 16, after);
    // A value above 2^48 means more than 2^32 milliseconds once the low 16 bits are shifted away.
    EXPECT_GT(uid, std::uint64_t{1} << 48) << "time bits must not stop at 32 bits of milliseconds";
}

TEST(UID64, SameSeedWithinOneMillisecondGivesEqualIdentifiers) {
    std::uint64_t first = 0, second = 1;
    // Two calls can straddle a millisecond, so the pair is retried up to 100 times until they
    // agree.
    for (int attempt = 0; attempt < 100 && first != second; ++attempt) {
        std::srand(99);
        first = OX_GenerateUID64();
        std::srand(99);
        second = OX_GenerateUID64();
    }
    EXPECT_EQ(first, second);
}

TEST(UID64, DecimalTextRoundTrips) {
    const std::uint64_t values[] = {0, 1, 42, 0xFFFFFFFFull, 1ull << 48, OX_GenerateUID64(), ULLONG_MAX};
    for (std::uint64_t value : values) {
        char text[kUID64TextSize];
        const int written = OX_ConvertUID64ToString(value, text);
        // The return value counts the characters written, without the terminator.
        EXPECT_EQ(written, static_cast<int>(std::to_string(value).size()));
        EXPECT_EQ(std::string(text), std::to_string(value));
        EXPECT_EQ(OX_ConvertStringToUID64(text), value) << text;
    }
}

TEST(UID64, ParsesTextLikeStrtoull) {
    struct Case {
        const char* text;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"18446744073709551615", ULLONG_MAX},     // 2^64 - 1, all 20 digits
        {"99999999999999999999999", ULLONG_MAX},  // overflow saturates
        {"abc123", 0},                            // no leading digits
        {"", 0},
        {"  \t123", 123},   // leading white space skipped
        {"4711xyz", 4711},  // digits up to the first other character
        {"00042", 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OX_ConvertStringToUID64(c.text), c.expected) << '"' << c.text << '"';
}

TEST(UID32, CountsSecondsSince2000PlusRand) {
    std::srand(7);
    const int randomPart = std::rand();
    std::srand(7);
    std::tm reference{};
    // tm_year counts from 1900, so 100 is 2000; month 0 and day 1 give 1 January at midnight, and
    // tm_isdst -1 lets mktime decide daylight saving.
    reference.tm_year = 100;
    reference.tm_mday = 1;
    reference.tm_isdst = -1;
    const auto seconds =
        static_cast<std::int64_t>(std::difftime(std::time(nullptr), std::mktime(&reference)));
    const std::uint32_t uid = OX_GenerateUID32();
    const auto expected = static_cast<std::uint32_t>(seconds + randomPart);
    // The unsigned difference allows the generator's clock reading to be up to two seconds later;
    // an earlier reading would wrap to a huge value and fail.
    EXPECT_LE(uid - expected, 2u);
}

TEST(UID32, TextFormsFollowPrintfAndAtoi) {
    char text[kUID32TextSize];
    // The largest 32-bit value needs ten digits, and the return counts them.
    EXPECT_EQ(OX_ConvertUID32ToString(4294967295u, text), 10);
    EXPECT_STREQ(text, "4294967295");
    EXPECT_EQ(OX_ConvertStringToUID32("123"), 123u);
    EXPECT_EQ(OX_ConvertStringToUID32("-1"), 4294967295u);  // atoi's signed result, reinterpreted
    EXPECT_EQ(OX_ConvertStringToUID32("x"), 0u);
}

TEST(PointerText, MatchesTheStreamForm) {
    int target = 0;
    const std::string text = ConvertPointerToStdString(&target);
    // rfind at position 0 checks only the prefix, and the rest must parse as hexadecimal to the
    // same address.
    EXPECT_EQ(text.rfind("0x", 0), 0u) << text;
    EXPECT_EQ(std::strtoull(text.c_str() + 2, nullptr, 16), reinterpret_cast<std::uintptr_t>(&target));
}

}  // namespace
