/*
 * Checks the tool icon table and how it is loaded: the fixed list of kToolIconCount file names,
 * the path built for one icon, and LoadImageArray and ReleaseImageArray. These run on a fake image
 * type whose live count shows that each slot gets one image and that every image is freed. Icons
 * are read from a temporary folder in which only some of the files exist.
 */
#include "shell/TavrinToolIcons.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "ShellTestFiles.h"
#include "shell/TavrinFileText.h"

namespace {

// Stands in for the platform image: holds the file's bytes, or nothing when the file cannot be read.
class FakeImage {
  public:
    // Reads at most 64 KiB in binary mode. A file that cannot be read leaves the bytes empty
    // instead of failing, and each construction adds to s_live.
    explicit FakeImage(const std::string& path) : m_path(path) {
        m_bytes = ReadFilePrefix(path, 1 << 16, TavrinFileMode::Binary).value_or(std::string());
        ++s_live;
    }
    ~FakeImage() { --s_live; }
    bool Empty() const { return m_bytes.empty(); }
    const std::string& Path() const { return m_path; }
    const std::string& Bytes() const { return m_bytes; }
    // How many FakeImage objects are alive, used to match each load with its release.
    static int s_live;

  private:
    std::string m_path;
    std::string m_bytes;
};
int FakeImage::s_live = 0;

TEST(ToolIcons, TableNamesAreFixed) {
    EXPECT_EQ(kToolIconFiles.front(), "tool_paint_ecw.png");
    EXPECT_EQ(kToolIconFiles[13], "tool_clear_frame_comp.png");
    EXPECT_EQ(kToolIconFiles.back(), "fill_comp.png");
    const std::set<std::string_view> unique(kToolIconFiles.begin(), kToolIconFiles.end());
    EXPECT_EQ(unique.size(), static_cast<size_t>(kToolIconCount));
    // Each name must stay under 256 bytes.
    for (std::string_view name : kToolIconFiles) EXPECT_LT(name.size(), 256u) << name;
}

TEST(ToolIcons, PathIsFolderAndName) {
    EXPECT_EQ(ToolIconPath("/R/", 21), "/R/fill_comp.png");
    // The index must lie in [0, kToolIconCount), and both ends throw out_of_range.
    EXPECT_THROW(ToolIconPath("/R/", kToolIconCount), std::out_of_range);
    EXPECT_THROW(ToolIconPath("/R/", -1), std::out_of_range);
}

using ToolIconFolder = ShellTempFolder;

TEST_F(ToolIconFolder, PresentAndMissingIcons) {
    WriteFile("Resources/tool_paint_ecw.png", "icon0");
    WriteFile("Resources/fill_comp.png", "icon21");
    TavrinIconArray<FakeImage> icons;
    LoadImageArray(icons, FolderWithSeparator() + "Resources/");
    // One image is made per slot, whether or not its file exists.
    EXPECT_EQ(FakeImage::s_live, kToolIconCount);
    for (int index = 0; index < kToolIconCount; ++index) {
        const FakeImage* icon = icons[static_cast<size_t>(index)].get();
        ASSERT_NE(icon, nullptr) << index;
        EXPECT_EQ(icon->Path(), FolderWithSeparator() + "Resources/" + std::string(kToolIconFiles[index]));
        // Only slots 0 and 21 have files. Every other slot holds an empty image, not a null
        // pointer.
        EXPECT_EQ(icon->Empty(), index != 0 && index != 21) << index;
    }
    EXPECT_EQ(icons[21]->Bytes(), "icon21");
    ReleaseImageArray(icons);
    EXPECT_EQ(FakeImage::s_live, 0);
    // Releasing frees each image and resets its slot to null.
    for (const auto& icon : icons) EXPECT_EQ(icon, nullptr);
}

TEST_F(ToolIconFolder, MissingFolderLeavesAllEmpty) {
    {
        TavrinIconArray<FakeImage> icons;
        LoadImageArray(icons, PathOf("nowhere/"));
        for (const auto& icon : icons) EXPECT_TRUE(icon && icon->Empty());
    }
    // Leaving the scope destroys the array without a call to ReleaseImageArray, and the count
    // still drops to zero.
    EXPECT_EQ(FakeImage::s_live, 0);  // the table's owners free what it holds
}

}  // namespace
