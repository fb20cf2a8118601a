// The default data folder on POSIX systems: chosen by the environment and created when missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DataFilePath.h"
#include "PaintTestData.h"
#include "TavrinEntityTypes.h"

namespace tavrin {
namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnvironment {
  public:
    // Saves the old value before overwriting it, so the destructor can restore it. A null value
    // unsets the variable, which is how a row tests an absent variable. Only the name pointer is
    // kept, so the name must outlive the object, as the string literals here do.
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
    // Puts back the saved value, or unsets the variable if it had none. Objects in one scope are
    // destroyed in reverse order, so each loop pass undoes its own two variables before HOME is
    // restored.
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

TEST(DefaultTavrinCachePath, EntityPathWithoutCacheDataLiesInTheDefaultFolder) {
    testing::ScratchFolder scratch;
    ScopedEnvironment dataHome("DAUBRIX_DATA_HOME", scratch.Path().c_str());
    EXPECT_EQ(TavrinDataFilePath(nullptr, 9, kTavrinFramePaint),
              scratch.Path().string() + "/Daubrix/FrameCache/9.tqf");
}

TEST(DefaultTavrinCachePath, FollowsTheEnvironmentAndIsCreated) {
    testing::ScratchFolder scratch;
    const std::string root = (scratch.Path() / "root").string();
    const std::string xdg = (scratch.Path() / "xdg").string();
    const std::string home = (scratch.Path() / "home").string();
    struct Row {
        const char* dataHome;
        const char* xdgDataHome;
        std::string expected;
    };
    // The rows fix the order of choice: DAUBRIX_DATA_HOME wins over XDG_DATA_HOME. An empty
    // DAUBRIX_DATA_HOME with XDG_DATA_HOME unset falls back to HOME plus /.local/share.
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
        // The scratch subfolders do not exist beforehand, so this check shows that the call
        // created the folder.
        EXPECT_TRUE(std::filesystem::is_directory(row.expected)) << row.expected;
        std::string again;
        GetTavrinCachePath(again, nullptr);  // an existing folder is fine, and null cache data means default
        EXPECT_EQ(again, row.expected);
    }
}

}  // namespace
}  // namespace tavrin
