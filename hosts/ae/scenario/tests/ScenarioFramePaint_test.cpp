// End to end: a footage layer carrying the effect with frame-paint data files keyed at frames, rendered
// through the scenario runner (smart pre-render and smart render in a headless host), frame by frame,
// against expected images computed here apart from the effect's code: the data file is inflated with zlib
// and its samples read field by field, which keyframe governs a frame follows the interpolation rule of
// the paint finders, and each painted pixel follows the frame-paint compositing rule.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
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

// ---- The paint ----

tavrin::TavrinFrameSampleData Raw(int x, int y, Colour c, double keep, double paint, double restore) {
    tavrin::TavrinFrameSampleData s;
    s.alpha = float(c.alpha), s.red = float(c.red), s.green = float(c.green), s.blue = float(c.blue);
    s.x = std::int16_t(x), s.y = std::int16_t(y), s.coverage = 1;
    s.keepWeight = float(keep), s.paintWeight = float(paint), s.restoreWeight = float(restore);
    return s;
}

// Each row a case of the rule; together a run of neighbours (the renderer's step-by-one path), a sample
// out of order, the last pixel and samples outside the layer.
std::vector<tavrin::TavrinFrameSampleData> StrokeA() {
    const Colour red{1, 1, 0, 0}, teal{0.8, 0.1, 0.6, 0.55}, pale{0.3, 0.9, 0.85, 0.2};
    return {
        Raw(0, 0, red, 0, 1, 0),       // paint alone: the sample's colour
        Raw(1, 0, teal, 0.5, 0.5, 0),  // paint over half the layer's pixel
        Raw(2, 0, teal, 0, 0, 1),      // restore: the layer's own pixel
        Raw(3, 0, teal, 0, 0, 0),      // no weight at all: transparent
        Raw(4, 0, red, 1, 1, 0),       // weights beyond 1: alpha clamped
        Raw(5, 0, pale, 0.25, 0.75, 0.1), Raw(6, 0, pale, 0.2, 0.3, 0.4), Raw(7, 0, teal, 0.9, 0.1, 0),
        Raw(0, 1, pale, 0, 1, 0),    // a new row after a run
        Raw(8, 1, teal, 1, 0, 0),    // keep over a transparent pixel: nothing to show, unchanged
        Raw(9, 1, pale, 0, 0.6, 0),  // paint over the transparent pixel's neighbour
        Raw(10, 5, red, 0, 1, 0),         Raw(9, 5, teal, 0.3, 0.7, 0),  // out of order
        Raw(15, 8, pale, 0.5, 0.5, 0.5),                                 // the last pixel
        Raw(16, 0, red, 0, 1, 0),         Raw(-1, 2, red, 0, 1, 0),       Raw(3, 9, red, 0, 1, 0),  // outside
    };
}

// A second stroke elsewhere, so that the frames tell which file governs them.
std::vector<tavrin::TavrinFrameSampleData> StrokeB() {
    const Colour blue{0.9, 0.05, 0.1, 1};
    std::vector<tavrin::TavrinFrameSampleData> samples;
    for (int x = 2; x < 14; ++x) samples.push_back(Raw(x, 6, blue, 0.1 * (x % 4), 0.8, 0));
    return samples;
}

class ScenarioFramePaintTest : public ::testing::TestWithParam<int> {
  protected:
    int Depth() const { return GetParam(); }
    bool IsFloat() const { return Depth() == 32; }

    void WriteFiles(const std::vector<std::vector<tavrin::TavrinFrameSampleData>>& strokes) {
        WriteFootage(m_folder.File(IsFloat() ? "plate.exr" : "plate.png"), FootageImage(IsFloat()));
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            const std::string name = m_folder.File(std::to_string(1001 + i) + ".tqf");
            const auto payload = aehost::FramePaintPayload(kWidth, kHeight, strokes[i]);
            ASSERT_EQ(tavrin::WriteDataFile(name, payload), tavrin::DataFileWriteResult::kWritten);
            m_paint.push_back(DecodeFramePaintFile(name));
        }
    }

    aehost::ScenarioRunResult Run(const std::vector<Key>& keys, const std::vector<int>& frames) {
        std::ostringstream text;
        text << R"({"composition": {"width": )" << kWidth << R"(, "height": )" << kHeight
             << R"(, "frame_rate": )" << kFrameRate << R"(, "duration": 1, "depth": )" << Depth()
             << R"(}, "layers": [{"footage": ")" << (IsFloat() ? "plate.exr" : "plate.png")
             << R"(", "position": [0, 0], "effect": {"params": {"Render Paint": 2, "Paint on Transparent": 0},
                 "paint_keyframes": [)";
        for (std::size_t i = 0; i < keys.size(); ++i)
            text << (i ? ", " : "") << R"({"frame": )" << keys[i].frame << R"(, "file": ")"
                 << 1001 + keys[i].file << R"(.tqf"})";
        text << R"(]}}], "frames": [)";
        for (std::size_t i = 0; i < frames.size(); ++i) text << (i ? ", " : "") << frames[i];
        text << "]}";
        WriteText(m_folder.File("scenario.json"), text.str());
        return aehost::testing::RunQuietScenario(m_folder);
    }

    void ExpectFrames(const std::vector<Key>& keys, const std::vector<int>& frames) {
        const auto result = Run(keys, frames);
        ASSERT_EQ(result.frameFiles.size(), frames.size());
        const HostImage footage = FootageImage(IsFloat());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::optional<int> governing = GoverningFile(keys, frames[i]);
            const auto expected = ExpectedFrame(footage, governing ? &m_paint[*governing] : nullptr);
            EXPECT_EQ(CompareFrame(ReadBack(result.frameFiles[i]), expected), "")
                << "frame " << frames[i] << ", governed by file " << governing.value_or(-1);
        }
    }

    aehost::testing::Scratch m_folder;
    std::vector<std::vector<Sample>> m_paint;  // as decoded from the written files
};

TEST_P(ScenarioFramePaintTest, PaintKeyedAtFrameThreeRendersAroundIt) {
    WriteFiles({StrokeA()});
    ASSERT_EQ(m_paint[0].size(), StrokeA().size());
    ExpectFrames({{3, false, false, 0}}, {2, 3, 4});
}

TEST_P(ScenarioFramePaintTest, EachFrameShowsThePaintOfTheKeyframeThatGovernsIt) {
    WriteFiles({StrokeA(), StrokeB()});
    ExpectFrames({{3, false, false, 0}, {6, false, false, 1}}, {2, 3, 4, 5, 6, 7});
}

TEST_P(ScenarioFramePaintTest, WithoutPaintKeyframesTheLayerIsItsFootage) {
    WriteFiles({});
    ExpectFrames({}, {0, 3});
}

INSTANTIATE_TEST_SUITE_P(Depths, ScenarioFramePaintTest, ::testing::Values(8, 32),
                         [](const auto& info) { return info.param == 8 ? "EightBit" : "Float"; });

}  // namespace
