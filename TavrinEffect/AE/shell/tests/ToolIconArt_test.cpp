// The tool icons: the kept PNG files are what daubrix-draw-tool-icons draws, they fit the buttons that
// show them, and no two icons of one size look alike.
#include "ToolIconArt.h"

#include <gtest/gtest.h>
#include <lodepng.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "FolderNames.h"
#include "TavrinCompToolbox.h"
#include "TavrinToolGalleries.h"
#include "shell/TavrinToolIcons.h"

namespace {

struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> rgba;
};

Picture Decode(const std::string& path) {
    Picture picture;
    const unsigned error = lodepng::decode(picture.rgba, picture.width, picture.height, path);
    EXPECT_EQ(error, 0u) << path << ": " << lodepng_error_text(error);
    return picture;
}

// Pixels whose channels differ by more than `tolerance` (same sizes assumed).
int DifferingPixels(const Picture& a, const Picture& b, int tolerance) {
    int differing = 0;
    for (size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4) {
        bool differs = false;
        for (size_t c = 0; c < 4; ++c)
            differs |= std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > tolerance;
        differing += differs;
    }
    return differing;
}

// A generous limit, which only a hang reaches, ends the run.
int RunDrawProgram(const std::string& folder) {
    const std::string command = "timeout -s KILL 120 " + std::string(DAUBRIX_BIN_DIR) +
                                "/daubrix-draw-tool-icons '" + folder + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ToolIconArtTest : public testing::Test {
  protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("daubrix_icons_" + std::to_string(::getpid()) + "_" +
                    testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::filesystem::path m_folder;
};

// The build lays the kept files beside the plug-in; they must be what the program draws today, so that
// a change of the drawing is seen and the files are written again (daubrix-draw-tool-icons).
TEST_F(ToolIconArtTest, TheKeptIconsAreWhatTheProgramDraws) {
    ASSERT_EQ(RunDrawProgram(m_folder.string()), 0);
    for (int index = 0; index < kToolIconCount; ++index) {
        const std::string name(kToolIconFiles[index]);
        const Picture drawn = Decode((m_folder / name).string());
        const Picture kept = Decode(std::string(DAUBRIX_TOOL_ICONS_KEPT) + name);
        ASSERT_EQ(drawn.width, unsigned(ToolIconSide(index))) << name;
        ASSERT_EQ(drawn.height, unsigned(ToolIconSide(index))) << name;
        ASSERT_EQ(kept.width, drawn.width) << name;
        ASSERT_EQ(kept.height, drawn.height) << name;
        // A rasterizer of another version may round an edge pixel apart.
        EXPECT_EQ(DifferingPixels(kept, drawn, 2), 0) << name;
    }
}

TEST_F(ToolIconArtTest, AFolderThatCannotBeMadeIsAnError) {
    std::filesystem::create_directories(m_folder);
    const std::filesystem::path blocker = m_folder / "file";
    {
        std::FILE* f = std::fopen(blocker.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    EXPECT_EQ(RunDrawProgram((blocker / "icons").string()), 1);
    EXPECT_FALSE(std::filesystem::exists(blocker / "icons"));
}

// A FIFO where an icon goes would hold the program at its write forever; an option is no folder to make.
TEST_F(ToolIconArtTest, AFifoWhereAnIconGoesAndAnOptionAreErrors) {
    std::filesystem::create_directories(m_folder);
    ASSERT_EQ(mkfifo((m_folder / std::string(kToolIconFiles[0])).c_str(), 0600), 0);
    EXPECT_EQ(RunDrawProgram(m_folder.string()), 1);
    EXPECT_EQ(RunDrawProgram("--frob"), 2);
    EXPECT_FALSE(std::filesystem::exists("--frob"));
}

// An icon that the disk does not take in full (a file-size limit stands in for a full disk) is an error,
// and the icons an earlier run wrote stay whole, with nothing left beside them.
TEST_F(ToolIconArtTest, TheIconsOfAnEarlierRunSurviveAFailedRewrite) {
    ASSERT_EQ(RunDrawProgram(m_folder.string()), 0);
    const std::vector<std::string> names = FolderNames(m_folder);
    const std::vector<std::string> icons = FolderFileBytes(m_folder);
    ASSERT_EQ(names.size(), size_t(kToolIconCount));
    {
        const ScopedFileSizeLimit fullDisk(16);  // less than a PNG's signature and header
        EXPECT_EQ(RunDrawProgram(m_folder.string()), 1);
    }
    EXPECT_EQ(FolderNames(m_folder), names);
    EXPECT_TRUE(FolderFileBytes(m_folder) == icons) << "an earlier icon changed";
}

// Buttons take their icon's size: the toolbox's buttons are laid out for 30 pixels, and three gallery
// buttons with their gaps fit the gallery's panel.
TEST(ToolIconSides, IconsFitTheButtonsThatShowThem) {
    EXPECT_EQ(kCompositionIconSide, TavrinCompToolGroup::kButtonSize);
    const OX_Rect panel = ToolGallery::PanelRect(OX_Rect{0, 0, 70, 245});
    EXPECT_LE(3 * kEffectControlsIconSide + 4 * ToolGallery::kGap, panel.right - panel.left);
    EXPECT_LE(kEffectControlsIconSide + 2 * ToolGallery::kGap, panel.bottom - panel.top);
    EXPECT_EQ(ToolIconSide(0), kEffectControlsIconSide) << kToolIconFiles[0];
    EXPECT_EQ(ToolIconSide(kToolIconCount - 1), kCompositionIconSide) << kToolIconFiles[kToolIconCount - 1];
    EXPECT_THROW(ToolIconSide(kToolIconCount), std::out_of_range);
}

// Every icon shows a pictogram of its own: each pair of icons of one size differs clearly.
TEST_F(ToolIconArtTest, EveryIconShowsAPictogramOfItsOwn) {
    ASSERT_EQ(RunDrawProgram(m_folder.string()), 0);
    std::vector<Picture> icons;
    for (int index = 0; index < kToolIconCount; ++index)
        icons.push_back(Decode((m_folder / std::string(kToolIconFiles[index])).string()));
    for (int a = 0; a < kToolIconCount; ++a)
        for (int b = a + 1; b < kToolIconCount; ++b) {
            if (icons[a].width != icons[b].width) continue;
            const int side = int(icons[a].width);
            EXPECT_GT(DifferingPixels(icons[a], icons[b], 24), side * side / 20)
                << kToolIconFiles[a] << " and " << kToolIconFiles[b] << " look alike";
        }
}

}  // namespace
