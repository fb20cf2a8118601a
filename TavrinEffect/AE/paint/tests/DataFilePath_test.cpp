// Data-file names and the data folder: the name rule the stores parse back, and the default folder
// chosen by the environment and created when missing.
#include "DataFilePath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "PaintTestData.h"
#include "TavrinEntityTypes.h"

namespace tavrin {
namespace {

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

TEST(DataFilePath, JoinAddsOneSeparator) {
    EXPECT_EQ(JoinDataFilePath("/cache", "1.tqf"), "/cache/1.tqf");
    EXPECT_EQ(JoinDataFilePath("/cache/", "1.tqf"), "/cache/1.tqf");
    EXPECT_EQ(JoinDataFilePath("", "1.tqf"), "1.tqf");
}

TEST(DataFilePath, CacheDataTextIsBoundedEvenWithoutATerminator) {
    TavrinCacheData data;
    std::memset(data.path, 'a', sizeof(data.path));
    EXPECT_EQ(CacheDataFolder(data).size(), 1024u);
    std::strcpy(data.path, "/media/paint");
    EXPECT_EQ(CacheDataFolder(data), "/media/paint");
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_hadValue = old != nullptr;
        if (old) m_oldValue = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (m_hadValue) {
            setenv(m_name, m_oldValue.c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

  private:
    const char* m_name;
    bool m_hadValue = false;
    std::string m_oldValue;
};

TEST(DataFilePath, ChosenFolderIsUsedUnchangedAndNotCreated) {
    testing::ScratchFolder scratch;
    TavrinCacheData data;
    const std::string chosen = (scratch.Path() / "chosen").string();
    std::strcpy(data.path, chosen.c_str());
    std::string folder;
    GetTavrinCachePath(folder, &data);
    EXPECT_EQ(folder, chosen);
    EXPECT_FALSE(std::filesystem::exists(chosen));
}

TEST(DataFilePath, EntityPathJoinsTheDataFolderAndTheName) {
    TavrinCacheData data;
    std::strcpy(data.path, "/media/paint/");
    EXPECT_EQ(TavrinDataFilePath(&data, 42, kTavrinGlimmetPaint), "/media/paint/42.tqg");
    EXPECT_EQ(TavrinDataFilePath(&data, 42, 0), "");

    testing::ScratchFolder scratch;
    ScopedEnvironment dataHome("DAUBRIX_DATA_HOME", scratch.Path().c_str());
    EXPECT_EQ(TavrinDataFilePath(nullptr, 9, kTavrinFramePaint),
              scratch.Path().string() + "/Daubrix/FrameCache/9.tqf");
}

TEST(DataFilePath, DefaultFolderFollowsTheEnvironmentAndIsCreated) {
    testing::ScratchFolder scratch;
    const std::string root = (scratch.Path() / "root").string();
    const std::string xdg = (scratch.Path() / "xdg").string();
    const std::string home = (scratch.Path() / "home").string();
    struct Row {
        const char* dataHome;
        const char* xdgDataHome;
        std::string expected;
    };
    const Row rows[] = {
        {root.c_str(), xdg.c_str(), root + "/Daubrix/FrameCache"},
        {nullptr, xdg.c_str(), xdg + "/Daubrix/FrameCache"},
        {"", nullptr, home + "/.local/share/Daubrix/FrameCache"},
    };
    ScopedEnvironment homeVariable("HOME", home.c_str());
    for (const Row& row : rows) {
        ScopedEnvironment dataHome("DAUBRIX_DATA_HOME", row.dataHome);
        ScopedEnvironment xdgDataHome("XDG_DATA_HOME", row.xdgDataHome);
        TavrinCacheData empty;
        std::string folder;
        GetTavrinCachePath(folder, &empty);
        EXPECT_EQ(folder, row.expected);
        EXPECT_TRUE(std::filesystem::is_directory(row.expected)) << row.expected;
        std::string again;
        GetTavrinCachePath(again, nullptr);  // an existing folder is fine, and null cache data means default
        EXPECT_EQ(again, row.expected);
    }
}

}  // namespace
}  // namespace tavrin
