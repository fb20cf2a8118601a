// End to end: frame paint keyed at frames 2, 4 and 6, each a white block of its own, rendered at frame 4
// with the onion skin on (one past and one future frame, frame step 2) through the scenario runner. The
// past frame's block shows tinted with the past tint at the near opacity, the future frame's block with the
// future tint, the current frame's block as painted; in every depth.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "DataFileIO.h"
#include "FramePaintCheck.h"
#include "ScenarioData.h"
#include "ScenarioRun.h"
#include "ScenarioTestFiles.h"

namespace {

using aehost::HostImage;
using aehost::testing::ReadBack;
using aehost::testing::WriteFootage;
using aehost::testing::WriteText;
using namespace aehost::framepaint;

constexpr int kBlockWidth = 4;
const int kBlockLeft[3] = {0, 6, 12};  // the paint of frames 2, 4 and 6
const int kKeyFrames[3] = {2, 4, 6};

std::vector<tavrin::TavrinFrameSampleData> WhiteBlock(int left) {
    std::vector<tavrin::TavrinFrameSampleData> samples;
    for (int y = 1; y < 4; ++y)
        for (int x = left; x < left + kBlockWidth; ++x) {
            tavrin::TavrinFrameSampleData s;
            s.alpha = s.red = s.green = s.blue = 1;
            s.x = std::int16_t(x), s.y = std::int16_t(y), s.coverage = 1;
            s.paintWeight = 1;
            samples.push_back(s);
        }
    return samples;
}

// Which block a pixel lies in (0, 1, 2), or -1.
int BlockAt(int x, int y) {
    if (y < 1 || y >= 4) return -1;
    for (int b = 0; b < 3; ++b)
        if (x >= kBlockLeft[b] && x < kBlockLeft[b] + kBlockWidth) return b;
    return -1;
}

class ScenarioOnionSkinTest : public ::testing::TestWithParam<int> {
  protected:
    int Depth() const { return GetParam(); }
    // Float footage is OpenEXR: where the host has none (Windows) a float composition shows 8-bit PNG.
    bool FloatFootage() const { return Depth() == 32 && aehost::kHostHasExr; }
    std::string Plate() const { return FloatFootage() ? "plate.exr" : "plate.png"; }

    aehost::ScenarioRunResult Run(bool paintOnTransparent, int frame) {
        WriteFootage(m_folder.File(Plate()), FootageImage(FloatFootage()));
        for (int b = 0; b < 3; ++b) {
            const auto payload = aehost::FramePaintPayload(kWidth, kHeight, WhiteBlock(kBlockLeft[b]));
            EXPECT_EQ(tavrin::WriteDataFile(m_folder.File(std::to_string(1001 + b) + ".tqf"), payload),
                      tavrin::DataFileWriteResult::kWritten);
        }
        std::ostringstream text;
        text << R"({"composition": {"width": )" << kWidth << R"(, "height": )" << kHeight
             << R"(, "frame_rate": )" << kFrameRate << R"(, "duration": 1, "depth": )" << Depth()
             << R"(}, "layers": [{"footage": ")" << Plate() << R"(", "position": [0, 0],
                 "effect": {"params": {"Render Paint": 2, "Paint on Transparent": )"
             << int(paintOnTransparent) << R"(, "67": 1, "70": 2}, "paint_keyframes": [)";
        for (int b = 0; b < 3; ++b)
            text << (b ? ", " : "") << R"({"frame": )" << kKeyFrames[b] << R"(, "file": ")" << 1001 + b
                 << R"(.tqf"})";
        text << R"(]}}], "frames": [)" << frame << "]}";
        WriteText(m_folder.File("scenario.json"), text.str());
        return aehost::testing::RunQuietScenario(m_folder);
    }

    static void ExpectPixel(const HostImage& frame, int x, int y, const Colour& want) {
        const Colour got = PixelOf(frame, x, y);
        const double tol = 2.5 / 255;
        EXPECT_NEAR(got.alpha, want.alpha, tol) << x << "," << y;
        if (want.alpha == 0) return;
        EXPECT_NEAR(got.red, want.red, tol) << x << "," << y;
        EXPECT_NEAR(got.green, want.green, tol) << x << "," << y;
        EXPECT_NEAR(got.blue, want.blue, tol) << x << "," << y;
    }

    aehost::testing::Scratch m_folder;
};

TEST_P(ScenarioOnionSkinTest, FrameFourShowsItsTintedNeighbours) {
    const auto result = Run(true, 4);
    ASSERT_EQ(result.frameFiles.size(), 1u);
    const HostImage frame = ReadBack(result.frameFiles[0]);
    // The default tints: past (255, 128, 64), future (64, 128, 255), both at 100 %; near opacity 75 %.
    const Colour past{0.75, 1, 128 / 255.0, 64 / 255.0}, future{0.75, 64 / 255.0, 128 / 255.0, 1};
    const Colour current{1, 1, 1, 1}, empty{0, 0, 0, 0};
    const Colour byBlock[3] = {past, current, future};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int block = BlockAt(x, y);
            ExpectPixel(frame, x, y, block < 0 ? empty : byBlock[block]);
        }
}

// Over the footage the onion frames check the layer out at their own times; the current frame, opaque at
// 100 %, covers them where the footage is opaque and shows its paint.
TEST_P(ScenarioOnionSkinTest, OverTheFootageTheCurrentFrameLiesOnTop) {
    const auto result = Run(false, 4);
    ASSERT_EQ(result.frameFiles.size(), 1u);
    const HostImage frame = ReadBack(result.frameFiles[0]);
    ExpectPixel(frame, 7, 2, {1, 1, 1, 1});
    const Colour plate = Footage(13, 6, FloatFootage());
    ExpectPixel(frame, 13, 6, {1, plate.red, plate.green, plate.blue});
}

INSTANTIATE_TEST_SUITE_P(Depths, ScenarioOnionSkinTest, ::testing::Values(8, 16, 32),
                         [](const auto& info) { return "Depth" + std::to_string(info.param); });

}  // namespace
