// Numbers written for a machine to read keep the classic form (a point, no grouping of thousands) under
// any locale the host process sets: the number text helpers and the JSON writer, in the classic locale
// and in one that writes 1000.5 as "1.000,5".
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "GroupingLocale.h"
#include "foundation/OXLD_JsonItem.h"
#include "foundation/OX_NumberText.h"

namespace {

struct NumberCase {
    double value;
    const char* general;  // "%g" in the C locale
    const char* fixed2;   // "%.2f" in the C locale
};

constexpr NumberCase kNumbers[] = {
    {1000, "1000", "1000.00"},
    {1000.5, "1000.5", "1000.50"},
    {-45.5, "-45.5", "-45.50"},
    {0.25, "0.25", "0.25"},
    {1234567, "1.23457e+06", "1234567.00"},
    {1e-7, "1e-07", "0.00"},
    {std::numeric_limits<double>::quiet_NaN(), "nan", "nan"},
};

void ExpectClassicNumbers() {
    for (const NumberCase& c : kNumbers) {
        SCOPED_TRACE(c.general);
        EXPECT_EQ(OX_NumberText(c.value), c.general);
        EXPECT_EQ(OX_FixedNumberText(c.value, 2), c.fixed2);
    }
}

std::string JsonOf(double number) {
    OXLD_JsonItem root;
    root.Parse("[]");
    root.AddPairNumber(std::nullopt, number);
    std::string out;
    root.Stringify(out);
    return out;
}

TEST(ClassicNumbers, AreWrittenAsTheCLocaleWritesThem) {
    ExpectClassicNumbers();
    EXPECT_EQ(OX_FixedNumberText(1e300, 2).size(), 304u) << "a huge number in full";
}

TEST(ClassicNumbers, KeepTheirFormUnderALocaleThatGroupsThousands) {
    const aehost::ScopedGroupingLocale grouping;
    ExpectClassicNumbers();
}

TEST(ClassicNumbers, TheJsonWriterKeepsItsFormUnderALocaleThatGroupsThousands) {
    const aehost::ScopedGroupingLocale grouping;
    if (!grouping.CLibraryGroups()) GTEST_SKIP() << grouping.WhyNot();
    EXPECT_EQ(JsonOf(1000.5), "[\n1000.500000]\n");
}

}  // namespace
