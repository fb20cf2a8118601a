// The bucket fill end to end: a stroke paints a closed ring, a press of the fill tool inside it fills the
// hole with the brush colour and leaves the outside, as a new fill keyframe at the frame; a host undo takes
// the fill back and leaves the ring as it was painted.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ScenarioTestFiles.h"

namespace {

using namespace aehost::testing;

constexpr int kSide = 40;

// A square ring from (10, 10) to (30, 30), one sample a pixel, closed where it began.
std::string RingSamples() {
    std::ostringstream text;
    const int corners[5][2] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}};
    int t = 0;
    for (int side = 0; side < 4; ++side)
        for (int i = 0; i < 20; ++i, t += 4) {
            const int x = corners[side][0] + (corners[side + 1][0] - corners[side][0]) * i / 20;
            const int y = corners[side][1] + (corners[side + 1][1] - corners[side][1]) * i / 20;
            text << "[" << x << ", " << y << ", " << t << "], ";
        }
    text << "[10, 10, " << t << ", 0, 0, 0, 0]";
    return text.str();
}

std::string Scenario(bool fill, const std::string& steps, int fills = 1) {
    std::ostringstream text;
    text << R"({"composition": {"width": 40, "height": 40, "frame_rate": 24, "duration": 0.25},
        "layers": [{"footage": "plate.png", "position": [0, 0],
                    "effect": {"params": {"Render Paint": 3, "Paint on Transparent": 1}}}],
        "strokes": [{"frame": 2, "draw_mode": "Frame", "draw_operation": "Draw",
                     "brush": {"Color": [255, 0, 0], "Size": 4, "Hardness": 100, "Paint Mode": "Full Render",
                               "Stroke Merge Time": 0},
                     "samples": [)"
         << RingSamples() << "]}";
    for (int i = 0; fill && i < fills; ++i)
        text << R"(, {"frame": 2, "draw_mode": 4, "draw_operation": "Fill",
                     "brush": {"Color": [0, 0, 255], "Fill Tolerance": 50},
                     "samples": [[20, 20, 0], [20, 20, 30, 0, 0, 0, 0]]})";
    text << R"(], "steps": )" << steps << R"(, "frames": [2]})";
    return text.str();
}

struct Pixel {
    int a, r, g, b;
};

Pixel At(const aehost::HostImage& image, int x, int y) {
    const unsigned char* p = &image.pixels[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

class ScenarioBucketFillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFootage(m_folder.File("plate.png"), EightBitImage(kSide, kSide, [](int, int) {
                         return PF_Pixel{255, 128, 128, 128};
                     }));
    }
    aehost::ScenarioRunResult Run(bool fill, const std::string& steps, int fills = 1) {
        WriteText(m_folder.File("scenario.json"), Scenario(fill, steps, fills));
        return RunQuietScenario(m_folder);
    }

    Scratch m_folder;
};

TEST_F(ScenarioBucketFillTest, TheHoleOfAClosedRingFillsAndTheOutsideStays) {
    const aehost::ScenarioRunResult result = Run(true, R"(["save"])");
    ASSERT_EQ(result.fillKeyframes.size(), 1u);
    EXPECT_NE(result.fillKeyframes[0].identifier, 0u) << "a new fill entity";
    EXPECT_EQ(result.fillKeyframes[0].time.value * 24 / int(result.fillKeyframes[0].time.scale), 2);
    ASSERT_FALSE(result.paintKeyframes.empty());
    const aehost::HostImage frame = ReadBack(result.frameFiles.at(0));
    const Pixel inside = At(frame, 20, 20), corner = At(frame, 15, 25), outside = At(frame, 3, 3);
    EXPECT_GT(inside.b, 200) << "the hole is blue";
    EXPECT_LT(inside.r, 40);
    EXPECT_GT(corner.b, 200);
    EXPECT_LT(outside.b, 40) << "outside the ring there is no fill";
    const Pixel ring = At(frame, 10, 20);
    EXPECT_GT(ring.r, 200) << "the ring keeps its colour";
}

// The fill is one undo step: undone, the frame is the ring alone, as a run that never filled renders it.
TEST_F(ScenarioBucketFillTest, UndoTakesTheFillBackAndLeavesTheRing) {
    const aehost::HostImage ringOnly = ReadBack(Run(false, "[]").frameFiles.at(0));
    const aehost::ScenarioRunResult undone = Run(true, R"(["undo"])");
    ASSERT_FALSE(undone.undoGroups.empty());
    const aehost::HostImage frame = ReadBack(undone.frameFiles.at(0));
    EXPECT_LT(At(frame, 20, 20).b, 40);
    EXPECT_EQ(frame.pixels, ringOnly.pixels);
}

// Filling again at the same spot with the fill's own colour takes that fill away.
TEST_F(ScenarioBucketFillTest, FillingTwiceWithTheSameColourRemovesTheFill) {
    const aehost::ScenarioRunResult twice = Run(true, "[]", 2);
    ASSERT_EQ(twice.fillKeyframes.size(), 1u);
    const aehost::HostImage frame = ReadBack(twice.frameFiles.at(0));
    EXPECT_LT(At(frame, 20, 20).b, 40);
    EXPECT_GT(At(frame, 10, 20).r, 200) << "the ring stays";
}

// With "Paint on Transparent" off the fill tests the layer's own image under the paint: the viewer renders
// the frame the effect asks for, and a transparent plate's own opaque ring holds the fill in. Over an image
// sequence the fill at frame 2 sees frame 2's image, though frame 0 has no ring.
TEST_F(ScenarioBucketFillTest, OnTheLayersOwnImageTheFootagesRingHoldsTheFillIn) {
    const aehost::HostImage ring = EightBitImage(kSide, kSide, [](int x, int y) {
        const bool outer = x >= 10 && x <= 30 && y >= 10 && y <= 30;
        const bool inner = x >= 12 && x <= 28 && y >= 12 && y <= 28;
        return outer && !inner ? PF_Pixel{255, 0, 255, 0} : PF_Pixel{0, 0, 0, 0};
    });
    WriteFootage(m_folder.File("ring.png"), ring);
    WriteFootage(m_folder.File("seq_0000.png"), EightBitImage(kSide, kSide, [](int, int) {
                     return PF_Pixel{0, 0, 0, 0};
                 }));
    WriteFootage(m_folder.File("seq_0002.png"), ring);
    for (const char* footage : {"ring.png", "seq_####.png"}) {
        SCOPED_TRACE(footage);
        WriteText(m_folder.File("scenario.json"),
                  R"({"composition": {"width": 40, "height": 40, "frame_rate": 24, "duration": 0.25},
            "layers": [{"footage": ")" +
                      std::string(footage) + R"(", "position": [0, 0],
                        "effect": {"params": {"Render Paint": 3, "Paint on Transparent": 0}}}],
            "strokes": [{"frame": 2, "draw_mode": 4, "draw_operation": "Fill",
                         "brush": {"Color": [0, 0, 255], "Fill Tolerance": 50},
                         "samples": [[20, 20, 0], [20, 20, 30, 0, 0, 0, 0]]}],
            "frames": [2]})");
        const aehost::ScenarioRunResult result = RunQuietScenario(m_folder);
        ASSERT_EQ(result.fillKeyframes.size(), 1u);
        const aehost::HostImage frame = ReadBack(result.frameFiles.at(0));
        EXPECT_GT(At(frame, 20, 20).b, 200) << "the hole is blue";
        EXPECT_GT(At(frame, 13, 27).b, 200);
        EXPECT_GT(At(frame, 11, 20).g, 200) << "the plate's ring stays";
        EXPECT_LT(At(frame, 11, 20).b, 40);
        EXPECT_LT(At(frame, 3, 3).b, 40) << "outside the ring there is no fill";
    }
}

}  // namespace
