// The default data folder on Windows: "<ALLUSERSPROFILE, else C:\ProgramData>\Daubrix\FrameCache", both
// levels created, and a profile folder outside the ANSI code page kept whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "DataFilePath.h"
#include "PaintTestData.h"
#include "ScopedEnvironment.h"
#include "TavrinEntityTypes.h"

namespace tavrin {
namespace {

constexpr wchar_t kRootVariable[] = L"ALLUSERSPROFILE";

using testing::ScopedEnvironment;

std::string Expected(const std::string& root) {
    return root + "\\Daubrix\\FrameCache";
}

TEST(DefaultTavrinCachePath, LiesUnderTheProfileFolderOfTheEnvironmentAndIsCreated) {
    testing::ScratchFolder scratch;
    // A profile folder named in Latin, Cyrillic and CJK letters.
    const std::string root = scratch.File("Profil_\xC3\xBC_\xD0\x96_\xE7\xAC\x94");
    const std::filesystem::path rootPath = testing::Utf8Path(root);
    std::filesystem::create_directory(rootPath);
    ScopedEnvironment profile(kRootVariable, rootPath.c_str());

    std::string folder;
    GetTavrinCachePath(folder, nullptr);
    EXPECT_EQ(folder, Expected(root));
    EXPECT_TRUE(std::filesystem::is_directory(rootPath / "Daubrix" / "FrameCache"));

    // An existing folder is no error, and empty cache data means the default folder too.
    TavrinCacheData empty;
    std::string again;
    GetTavrinCachePath(again, &empty);
    EXPECT_EQ(again, folder);
    EXPECT_EQ(TavrinDataFilePath(nullptr, 9, kTavrinFramePaint), folder + "\\9.tqf");
}

TEST(DefaultTavrinCachePath, WithoutTheVariableLiesUnderProgramData) {
    const std::filesystem::path made = L"C:\\ProgramData\\Daubrix";
    const bool existed = std::filesystem::exists(made);
    for (const wchar_t* value : {static_cast<const wchar_t*>(nullptr), L""}) {
        ScopedEnvironment profile(kRootVariable, value);
        std::string folder;
        GetTavrinCachePath(folder, nullptr);
        EXPECT_EQ(folder, "C:\\ProgramData\\Daubrix\\FrameCache");
        EXPECT_TRUE(std::filesystem::is_directory(made / "FrameCache"));
    }
    std::error_code ignored;
    if (!existed) std::filesystem::remove_all(made, ignored);
}

}  // namespace
}  // namespace tavrin
