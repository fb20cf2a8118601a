// Strokes far apart paint only along their own samples: the pointer reaches a stroke's first point before
// the press, so no straight segment joins where the pointer last was to where the next stroke starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ScenarioRun.h"
#include "ScenarioTestFiles.h"

namespace {

using aehost::HostImage;
using aehost::testing::ReadBack;
using aehost::testing::WriteFootage;
using aehost::testing::WriteText;

constexpr int kWidth = 160, kHeight = 90;
constexpr int kBrushSize = 4;  // a diameter: the radius is 2
// Opaque grey: PF_Pixel stores alpha first, then red, green and blue, so the frame's bytes are
// read the same way below.
constexpr PF_Pixel kGrey{255, 128, 128, 128};

struct Point {
    double x, y;
};
using Path = std::vector<Point>;

// Four short strokes in the four corners, played in an order that crosses the composition each time.
const std::vector<Path> kPaths = {
    {{10, 10}, {20, 12}, {30, 14}, {40, 16}},
    {{150, 80}, {140, 78}, {130, 76}, {120, 74}},
    {{150, 10}, {145, 15}, {140, 20}, {135, 25}},
    {{10, 80}, {20, 75}, {30, 70}, {40, 65}},
};

// Builds the scenario JSON: every path becomes a stroke at frame 2 whose samples are spaced 16
// apart in the third field, so a four-point path gets 0, 16, 32, 48. The last point is then sent
// once more at 64, followed by four zeros.
std::string Scenario() {
    std::ostringstream text;
    text << R"({"composition": {"width": )" << kWidth << R"(, "height": )" << kHeight
         << R"(, "frame_rate": 24, "duration": 1},
        "layers": [{"footage": "plate.png", "position": [0, 0],
                    "effect": {"params": {"Render Paint": 2, "Paint on Transparent": 0}}}],
        "strokes": [)";
    // The comma goes before every stroke but the first, so the JSON array never starts or ends
    // with a separator.
    for (std::size_t s = 0; s < kPaths.size(); ++s) {
        text << (s ? ", " : "") << R"({"frame": 2, "draw_mode": "Frame", "draw_operation": "Draw",
            "brush": {"Size": )"
             << kBrushSize << R"(, "Hardness": 100, "Color": [255, 0, 0], "16": 100,
                      "Paint Mode": "Full Render"},
            "samples": [)";
        const Path& path = kPaths[s];
        for (std::size_t i = 0; i < path.size(); ++i)
            text << "[" << path[i].x << ", " << path[i].y << ", " << 16 * i << "], ";
        text << "[" << path.back().x << ", " << path.back().y << ", " << 16 * path.size()
             << ", 0, 0, 0, 0]]}";
    }
    text << R"(], "frames": [2]})";
    return text.str();
}

// Projects p onto the segment and clamps t to [0, 1] so the nearest point stays between a and b.
// For a=(0,0), b=(10,0), p=(15,3), t is 1.5, clamped to 1, giving hypot(5, 3) ≈ 5.83. A
// zero-length segment measures to a.
double DistanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Only consecutive samples within one path form segments, so a line joining one path's end to the
// next path's start counts as off the paths.
double DistanceToPaths(Point p) {
    double nearest = 1e9;
    for (const Path& path : kPaths)
        for (std::size_t i = 0; i + 1 < path.size(); ++i)
            nearest = std::min(nearest, DistanceToSegment(p, path[i], path[i + 1]));
    return nearest;
}

TEST(ScenarioStray, StrokesFarApartPaintOnlyAlongTheirSamples) {
    aehost::testing::Scratch folder;
    WriteFootage(folder.File("plate.png"),
                 aehost::testing::EightBitImage(kWidth, kHeight, [](int, int) { return kGrey; }));
    WriteText(folder.File("scenario.json"), Scenario());
    aehost::ScenarioRunOptions options;
    options.outDir = folder.File("out");
    options.effectPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix.so";
    options.monitorPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix_monitor.so";
    const auto result = aehost::RunScenario(aehost::ReadScenario(folder.File("scenario.json")), options);
    // The scenario asks for frame 2 only.
    ASSERT_EQ(result.frameFiles.size(), 1u);
    const HostImage frame = ReadBack(result.frameFiles[0]);
    ASSERT_EQ(frame.width, kWidth);
    // Brush radius 2 plus a 2-pixel margin for edge softening gives 4.
    const double allowed = kBrushSize / 2.0 + 2;
    int painted = 0, stray = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Four bytes per pixel, row by row, which relies on the width check above.
            const unsigned char* p = &frame.pixels[(std::size_t(y) * kWidth + x) * 4];
            // Alpha at p[0] is ignored; a colour channel counts as changed only when it moves more
            // than 2 from the grey.
            const bool changed = std::abs(p[1] - kGrey.red) > 2 || std::abs(p[2] - kGrey.green) > 2 ||
                                 std::abs(p[3] - kGrey.blue) > 2;
            if (!changed) continue;
            ++painted;
            // Pixel centres: a pixel is painted when the brush covers part of it.
            if (DistanceToPaths({x + 0.5, y + 0.5}) > allowed && stray++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
    // Without this, a run that painted nothing would pass the stray check trivially.
    EXPECT_GT(painted, 40) << "the strokes painted";
    EXPECT_EQ(stray, 0) << "painted pixels off the strokes' paths, first at (" << firstX << ", " << firstY
                        << ")";
}

}  // namespace
