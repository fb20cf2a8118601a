// The scenario guide (docs/scenario.md) names every field the reader accepts: a field added to the reader
// and left out of the guide fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ScenarioFields.h"

namespace {

std::string GuideText() {
    std::ifstream in(std::filesystem::path(DAUBRIX_SOURCE_DIR) / "docs" / "scenario.md", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScenarioGuide, NamesEveryFieldTheReaderAccepts) {
    const std::string guide = GuideText();
    ASSERT_FALSE(guide.empty()) << "docs/scenario.md is missing";
    for (const aehost::ScenarioObjectFields& object : aehost::kScenarioObjects)
        for (const std::string_view field : object.fields) {
            const std::string named = "`" + std::string(field) + "`";
            EXPECT_NE(guide.find(named), std::string::npos)
                << object.object << ": the guide does not name the field " << field;
        }
}

}  // namespace
