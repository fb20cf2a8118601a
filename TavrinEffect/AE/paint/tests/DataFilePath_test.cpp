// Data-file names and the chosen data folder: the name rule the stores parse back. The default folder of
// each platform is tested in posix/ and win/.
#include "DataFilePath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "PaintTestData.h"
#include "TavrinEntityTypes.h"

namespace tavrin {
namespace {

// Each row pairs an identifier and kind with the expected name. The largest uint64 value prints
// all 20 decimal digits, and kind 9, which is not in the table, gives an empty name.
TEST(DataFilePath, NameIsTheIdentifierInDecimalAndTheKindExtension) {
    struct Row {
        uint64_t identifier;
        int32_t kind;
        const char* name;
    };
    const Row rows[] = {
        {18446744073709551615ull, kTavrinFramePaint, "18446744073709551615.tqf"},
        {1000, kTavrinFillPaint, "1000.tqp"},
        {7, kTavrinGlimmetPaint, "7.tqg"},
        {0, kTavrinBrush, "0.tqb"},
        {5, 9, ""},
    };
    for (const Row& row : rows) EXPECT_EQ(DataFileName(row.identifier, row.kind), row.name);
}

// A folder that already ends in kPathSeparator gets no second one, and an empty folder gives the
// bare name.
TEST(DataFilePath, JoinAddsOneSeparator) {
    const std::string joined = std::string("cache") + kPathSeparator + "1.tqf";
    EXPECT_EQ(JoinDataFilePath("cache", "1.tqf"), joined);
    EXPECT_EQ(JoinDataFilePath(std::string("cache") + kPathSeparator, "1.tqf"), joined);
    EXPECT_EQ(JoinDataFilePath("", "1.tqf"), "1.tqf");
}

TEST(DataFilePath, CacheDataTextIsBoundedEvenWithoutATerminator) {
    TavrinCacheData data;
    // The whole path field is filled with no terminator, so the read must stop at the field's 1024
    // bytes instead of running past it.
    std::memset(data.path, 'a', sizeof(data.path));
    EXPECT_EQ(CacheDataFolder(data).size(), 1024u);
    std::strcpy(data.path, "/media/paint");
    EXPECT_EQ(CacheDataFolder(data), "/media/paint");
}

// The name carries non-ASCII UTF-8 bytes. The folder must come back byte for byte and still not
// exist afterwards.
TEST(DataFilePath, ChosenFolderIsUsedUnchangedAndNotCreated) {
    testing::ScratchFolder scratch;
    TavrinCacheData data;
    const std::string chosen = scratch.File("gew\xC3\xA4hlt");
    std::strcpy(data.path, chosen.c_str());
    std::string folder;
    GetTavrinCachePath(folder, &data);
    EXPECT_EQ(folder, chosen);
    EXPECT_FALSE(std::filesystem::exists(testing::Utf8Path(chosen)));
}

TEST(DataFilePath, EntityPathJoinsTheChosenFolderAndTheName) {
    TavrinCacheData data;
    const std::string folder = std::string("media") + kPathSeparator + "paint" + kPathSeparator;
    std::strcpy(data.path, folder.c_str());
    EXPECT_EQ(TavrinDataFilePath(&data, 42, kTavrinGlimmetPaint), folder + "42.tqg");
    // Kind 0 has no extension, so the whole path is empty rather than just the folder.
    EXPECT_EQ(TavrinDataFilePath(&data, 42, 0), "");
}

}  // namespace
}  // namespace tavrin
