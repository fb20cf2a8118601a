// Dates written as "YYYYMMDD" read as the local midnight of the day, and short texts refused.
#include "TavrinDateText.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Each row names the calendar fields the text must give; the 29 February row needs leap-year
// handling, and the last row shows that characters after the eighth are ignored.
TEST(String2Time, ReadsTheLocalMidnightOfTheDate) {
    struct Row {
        const char* text;
        int year, month, day;
    };
    const Row rows[] = {{"20261214", 2026, 12, 14},
                        {"19991231", 1999, 12, 31},
                        {"20240229", 2024, 2, 29},
                        {"20260701xyz", 2026, 7, 1}};
    for (const Row& row : rows) {
        const std::time_t time = string2time(row.text);
        ASSERT_NE(time, std::time_t(-1)) << row.text;
        // localtime converts the result back in the same time zone, so the midnight check holds in
        // whatever zone the test runs.
        const std::tm* local = std::localtime(&time);
        ASSERT_NE(local, nullptr) << row.text;
        EXPECT_EQ(local->tm_year + 1900, row.year) << row.text;
        EXPECT_EQ(local->tm_mon + 1, row.month) << row.text;
        EXPECT_EQ(local->tm_mday, row.day) << row.text;
        EXPECT_EQ(local->tm_hour, 0) << row.text;
        EXPECT_EQ(local->tm_min, 0) << row.text;
    }
    // Consecutive days are one calendar day apart.
    EXPECT_LT(string2time("20261214"), string2time("20261215"));
}

TEST(String2Time, ShortOrNonNumericTextsAreRefused) {
    // Texts of fewer than six characters throw out_of_range; six characters with no day, or
    // letters in the year, throw invalid_argument instead.
    EXPECT_THROW(string2time(""), std::out_of_range);
    EXPECT_THROW(string2time("20261"), std::out_of_range);
    EXPECT_THROW(string2time("202612"), std::invalid_argument) << "no day";
    EXPECT_THROW(string2time("abcd1214"), std::invalid_argument);
}

}  // namespace
