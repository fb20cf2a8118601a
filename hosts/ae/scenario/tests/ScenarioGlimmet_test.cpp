// End to end: glimmet paint laid on a 6 x 6 block of a surface at frame 0, shown through a float UV pass that
// is an image sequence ("uv_####.exr") and an ID pass, both left out of the composite. At frame 1 the UV pass
// shows the surface moved 8 pixels right and 4 down: the block follows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "DataFileIO.h"
#include "ExrFiles.h"
#include "FramePaintCheck.h"
#include "ScenarioData.h"
#include "ScenarioRun.h"
#include "ScenarioTestFiles.h"
#include "SurfaceMotions.h"

namespace {

using aehost::HostImage;
using aehost::framepaint::PixelOf;
using aehost::testing::FloatImage;
using aehost::testing::ReadBack;
using aehost::testing::WriteFootage;
using aehost::testing::WriteText;

constexpr int kSide = 64;
constexpr int kBlock = 20;  // the block's left and top at frame 0
constexpr int kMoveX = 8, kMoveY = 4;
constexpr PF_PixelFloat kObject{1.0f, 0.5f, 0.25f, 1.0f};  // the ID pass's colour of the painted object

// The surface point at pixel (x, y) of frame 0: exact binary fractions on a flat surface; a bulge of that
// height raises it toward the middle along both x and y.
PF_PixelFloat Surface(int x, int y, float bulge = 0.0f) {
    const float u = (x + 0.5f) / 64, v = (y + 0.5f) / 64;
    return {1.0f, u, v, 0.5f + bulge * (u * (1 - u) + v * (1 - v))};
}

// The UV pass showing the surface moved by (dx, dy); black (no surface) where nothing of it is seen.
HostImage UVPass(int dx, int dy, float bulge = 0.0f) {
    std::vector<PF_PixelFloat> pixels;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            pixels.push_back(x >= dx && y >= dy ? Surface(x - dx, y - dy, bulge) : PF_PixelFloat{1, 0, 0, 0});
    return FloatImage(kSide, kSide, pixels);
}

// Paint of one colour on the 6 x 6 cells from (left, left), mesh group 1, on the object of the ID pass or
// laid where no ID pass named an object.
std::vector<tavrin::TavrinGlimmetSampleData> Block(int left = kBlock, float red = 1.0f, float green = 0.5f,
                                                   bool onObject = true) {
    std::vector<tavrin::TavrinGlimmetSampleData> samples;
    for (int y = left; y < left + 6; ++y)
        for (int x = left; x < left + 6; ++x) {
            tavrin::TavrinGlimmetSampleData s;
            s.red = red, s.green = green, s.alpha = s.strength = 1.0f, s.operation = 1;
            s.cellX = std::int16_t(x), s.cellY = std::int16_t(y);
            const PF_PixelFloat p = Surface(x, y);
            s.refX = p.red, s.refY = p.green, s.refZ = p.blue;
            s.radius = 0.012f, s.radiusSquared = s.radius * s.radius, s.meshGroup = 1;
            if (onObject) {
                s.materialId.flag = 1, s.materialId.red = kObject.red, s.materialId.green = kObject.green,
                s.materialId.blue = kObject.blue;
                s.idAlpha = 1.0f;
            }
            samples.push_back(s);
        }
    return samples;
}

// The effect's values that show glimmet paint alone, over transparency, without edge smoothing.
const std::string kShowGlimmetPaint =
    R"("Paint on Transparent": 1, "Render Glue": 1, "Edge Anti-aliasing": 1)";

void WritePlate(const aehost::testing::Scratch& folder) {
    WriteFootage(folder.File("plate.exr"),
                 FloatImage(kSide, kSide, std::vector<PF_PixelFloat>(kSide * kSide, {1, 0.1f, 0.1f, 0.1f})));
}

// The composition's depth, and the frames at which the effect's layer and the UV pass layer start.
struct LayerTimes {
    int depth = 32;
    int effectStart = 0;
    int uvStart = 0;
};

// A 64 x 64 float plate under the effect, drawn through the hidden UV pass `uvFootage` and a hidden ID pass
// of one object; `glimmet` is the effect's glimmet entry, `frames` the frames to render.
void WriteScenario(const aehost::testing::Scratch& folder, const std::string& uvFootage,
                   const std::string& glimmet, const std::string& frames, const LayerTimes& times = {}) {
    WritePlate(folder);
    WriteFootage(folder.File("id.exr"),
                 FloatImage(kSide, kSide, std::vector<PF_PixelFloat>(kSide * kSide, kObject)));
    std::ostringstream text;
    text << R"({"composition": {"width": 64, "height": 64, "frame_rate": 24, "duration": 1, "depth": )"
         << times.depth << R"(},
        "layers": [
          {"footage": "plate.exr", "position": [0, 0], "start_frame": )"
         << times.effectStart << R"(,
           "effect": {"params": {)"
         << kShowGlimmetPaint << R"(, "Glimmet Pass": {"layer": 1}, "Glimmet ID": {"layer": 2}}, )" << glimmet
         << R"(}},
          {"footage": ")"
         << uvFootage << R"(", "position": [0, 0], "visible": false, "start_frame": )" << times.uvStart
         << R"(},
          {"footage": "id.exr", "position": [0, 0], "visible": false}],
        "frames": )"
         << frames << "}";
    WriteText(folder.File("scenario.json"), text.str());
}

TEST(ScenarioGlimmetTest, PaintFollowsTheSurfaceThroughAnImageSequence) {
    aehost::testing::Scratch folder;
    WriteFootage(folder.File("uv_0000.exr"), UVPass(0, 0));
    WriteFootage(folder.File("uv_0001.exr"), UVPass(kMoveX, kMoveY));
    ASSERT_EQ(tavrin::WriteDataFile(folder.File("7001.tqg"), aehost::GlimmetPaintPayload(Block())),
              tavrin::DataFileWriteResult::kWritten);
    WriteScenario(folder, "uv_####.exr", R"("glimmet_file": "7001.tqg")", "[0, 1]");
    const aehost::ScenarioRunResult result = aehost::testing::RunQuietScenario(folder);
    ASSERT_EQ(result.frameFiles.size(), 2u);
    const HostImage frames[2] = {ReadBack(result.frameFiles[0]), ReadBack(result.frameFiles[1])};
    int painted = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const aehost::framepaint::Colour c = PixelOf(frames[0], x, y);
            const bool inside = x >= kBlock && x < kBlock + 6 && y >= kBlock && y < kBlock + 6;
            const bool far = x < kBlock - 2 || x >= kBlock + 8 || y < kBlock - 2 || y >= kBlock + 8;
            if (inside) {
                EXPECT_GT(c.alpha, 0.5) << x << "," << y;
                EXPECT_NEAR(c.red, 1.0, 0.01) << x << "," << y;
                EXPECT_NEAR(c.green, 0.5, 0.01) << x << "," << y;
            }
            if (far) {
                EXPECT_EQ(c.alpha, 0.0) << x << "," << y;
            }
            painted += c.alpha > 0 ? 1 : 0;
            // Frame 1 shows frame 0's pixel of the same surface point.
            const bool seen = x >= kMoveX && y >= kMoveY;
            const aehost::framepaint::Colour was =
                seen ? PixelOf(frames[0], x - kMoveX, y - kMoveY) : aehost::framepaint::Colour{};
            const aehost::framepaint::Colour now = PixelOf(frames[1], x, y);
            EXPECT_NEAR(now.alpha, was.alpha, 1e-6) << "frame 1 at " << x << "," << y;
            if (was.alpha > 0) {
                EXPECT_NEAR(now.red, was.red, 1e-6) << "frame 1 at " << x << "," << y;
            }
        }
    EXPECT_GE(painted, 36);
}

// Paint whose samples lie some pixels apart on the footage, on a layer without an ID pass: every pixel
// between the samples reads the paint's texture map where its surface point lies, the colour there a blend
// of the samples' colours. The samples' red grows with their column and their green with their row, so that
// the colour of a pixel tells where in the map it read. Samples 8 pixels apart leave four neighbouring pixels
// on two triangles or more, often; 16 apart, mostly on one: the lookup measures them apart or together. The
// pixels of a row of samples lie on the edges between triangles; on a bulging surface, just above them, one
// of the two triangles there lies nearer.
TEST(ScenarioGlimmetTest, CoarsePaintIsReadBetweenItsSamplesWhereTheSurfaceLies) {
    struct Case {
        int first, apart, count;
        float bulge;
    };
    for (const Case c : {Case{8, 8, 6, 0.0f}, Case{4, 16, 3, 0.0f}, Case{8, 8, 6, 0.01f}}) {
        SCOPED_TRACE(testing::Message() << c.apart << " apart, bulge " << c.bulge);
        const int last = c.first + c.apart * (c.count - 1);
        std::vector<tavrin::TavrinGlimmetSampleData> samples;
        for (int row = 0; row < c.count; ++row)
            for (int column = 0; column < c.count; ++column) {
                tavrin::TavrinGlimmetSampleData s;
                s.red = float(column) / float(c.count - 1), s.green = float(row) / float(c.count - 1);
                s.alpha = s.strength = 1.0f, s.operation = 1;
                s.cellX = std::int16_t(kBlock + column), s.cellY = std::int16_t(kBlock + row);
                const PF_PixelFloat p = Surface(c.first + c.apart * column, c.first + c.apart * row, c.bulge);
                s.refX = p.red, s.refY = p.green, s.refZ = p.blue;
                // A sample's radius is its cell's size on the surface: its spacing in pixels of the UV pass.
                s.radius = float(c.apart) / kSide, s.radiusSquared = s.radius * s.radius, s.meshGroup = 1;
                samples.push_back(s);
            }
        aehost::testing::Scratch folder;
        WritePlate(folder);
        WriteFootage(folder.File("uv.exr"), UVPass(0, 0, c.bulge));
        ASSERT_EQ(tavrin::WriteDataFile(folder.File("coarse.tqg"), aehost::GlimmetPaintPayload(samples)),
                  tavrin::DataFileWriteResult::kWritten);
        WriteText(folder.File("scenario.json"), R"({
            "composition": {"width": 64, "height": 64, "frame_rate": 24, "duration": 1, "depth": 32},
            "layers": [
              {"footage": "plate.exr", "position": [0, 0],
               "effect": {"params": {)" + kShowGlimmetPaint +
                                                    R"(, "Glimmet Pass": {"layer": 1}},
                          "glimmet_file": "coarse.tqg"}},
              {"footage": "uv.exr", "position": [0, 0], "visible": false}],
            "frames": [0]})");
        const aehost::ScenarioRunResult result = aehost::testing::RunQuietScenario(folder);
        ASSERT_EQ(result.frameFiles.size(), 1u);
        const HostImage frame = ReadBack(result.frameFiles[0]);
        // Between the samples each pixel reads the map at its surface point: the map's column (row) there in
        // red (green), from the first sample's 0 to the last one's 1.
        const auto fraction = [&](int at) { return double(at - c.first) / (last - c.first); };
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const aehost::framepaint::Colour colour = PixelOf(frame, x, y);
                if (x >= c.first && x <= last && y >= c.first && y <= last) {
                    EXPECT_NEAR(colour.alpha, 1.0, 1e-3) << "between the samples at " << x << "," << y;
                    EXPECT_NEAR(colour.red, fraction(x), 1e-3) << "the map's column at " << x << "," << y;
                    EXPECT_NEAR(colour.green, fraction(y), 1e-3) << "the map's row at " << x << "," << y;
                } else if (x < c.first - c.apart || x > last + c.apart || y < c.first - c.apart ||
                           y > last + c.apart) {
                    EXPECT_EQ(colour.alpha, 0.0) << "far from the paint at " << x << "," << y;
                }
            }
        if (HasFailure()) return;
    }
}

// Layers that start at other composition frames: the effect reads the UV pass at the pass layer's own frame
// of the moment it renders, through the checkout of a float project and the item render of an 8-bit one.
TEST(ScenarioGlimmetTest, APassLayerIsReadAtItsOwnFrame) {
    struct Case {
        const char* name;
        LayerTimes times;
        const char*
            frames;  ///< two composition frames: the first shows the pass's frame 0, the second its frame 1
    };
    const Case cases[] = {
        {"the pass starts at frame 2, float", {32, 0, 2}, "[2, 3]"},
        {"the pass starts at frame 2, 8 bits", {8, 0, 2}, "[2, 3]"},
        {"the effect's layer starts at frame 1, 8 bits", {8, 1, 0}, "[0, 1]"},
    };
    aehost::testing::Scratch folder;
    WriteFootage(folder.File("uv_0000.exr"), UVPass(0, 0));
    WriteFootage(folder.File("uv_0001.exr"), UVPass(kMoveX, kMoveY));
    ASSERT_EQ(tavrin::WriteDataFile(folder.File("7001.tqg"), aehost::GlimmetPaintPayload(Block())),
              tavrin::DataFileWriteResult::kWritten);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteScenario(folder, "uv_####.exr", R"("glimmet_file": "7001.tqg")", c.frames, c.times);
        const aehost::ScenarioRunResult result = aehost::testing::RunQuietScenario(folder);
        ASSERT_EQ(result.frameFiles.size(), 2u);
        for (int moved = 0; moved < 2; ++moved) {
            const HostImage frame = ReadBack(result.frameFiles[std::size_t(moved)]);
            const int x = kBlock + 2 + moved * kMoveX, y = kBlock + 2 + moved * kMoveY;
            const aehost::framepaint::Colour c = PixelOf(frame, x, y);
            EXPECT_GT(c.alpha, 0.5) << "frame " << moved << " of the pass at " << x << "," << y;
            EXPECT_NEAR(c.red, 1.0, 0.01);
            EXPECT_NEAR(c.green, 0.5, 0.01);
            const int otherX = kBlock + 2 + (1 - moved) * kMoveX, otherY = kBlock + 2 + (1 - moved) * kMoveY;
            EXPECT_EQ(PixelOf(frame, otherX, otherY).alpha, 0.0)
                << "frame " << 1 - moved << " of the pass at " << otherX << "," << otherY;
        }
    }
}

// Glimmet paint laid at two frames shows together at every frame, the later paint over the earlier where
// they overlap (both files use mesh group 1: each must keep its own mesh).
TEST(ScenarioGlimmetTest, GlimmetKeyframesAtSeveralFramesShowTogether) {
    aehost::testing::Scratch folder;
    WriteFootage(folder.File("uv.exr"), UVPass(0, 0));
    constexpr int kLater = kBlock + 3;  // overlaps the first block's last three rows and columns
    ASSERT_EQ(tavrin::WriteDataFile(folder.File("first.tqg"), aehost::GlimmetPaintPayload(Block())),
              tavrin::DataFileWriteResult::kWritten);
    ASSERT_EQ(tavrin::WriteDataFile(folder.File("later.tqg"),
                                    aehost::GlimmetPaintPayload(Block(kLater, 0.0f, 1.0f))),
              tavrin::DataFileWriteResult::kWritten);
    WriteScenario(
        folder, "uv.exr",
        R"("glimmet_keyframes": [{"frame": 5, "file": "later.tqg"}, {"frame": 0, "file": "first.tqg"}])",
        "[0, 9]");
    const aehost::ScenarioRunResult result = aehost::testing::RunQuietScenario(folder);
    ASSERT_EQ(result.frameFiles.size(), 2u);
    const auto in = [](int x, int y, int left) {
        return x >= left && x < left + 6 && y >= left && y < left + 6;
    };
    for (const std::string& file : result.frameFiles) {
        SCOPED_TRACE(file);
        const HostImage frame = ReadBack(file);
        for (int y = kBlock; y < kLater + 6; ++y)
            for (int x = kBlock; x < kLater + 6; ++x) {
                const aehost::framepaint::Colour c = PixelOf(frame, x, y);
                // The later block's rim is partly covered (the pyramid blends in its empty neighbours):
                // only its inside is wholly the later paint.
                if (in(x, y, kLater + 1) && x < kLater + 5 && y < kLater + 5) {
                    EXPECT_GT(c.alpha, 0.5) << x << "," << y;
                    EXPECT_NEAR(c.red, 0.0, 0.01) << "the later paint at " << x << "," << y;
                    EXPECT_NEAR(c.green, 1.0, 0.01) << x << "," << y;
                } else if (in(x, y, kBlock) && !in(x, y, kLater)) {
                    EXPECT_GT(c.alpha, 0.5) << x << "," << y;
                    EXPECT_NEAR(c.red, 1.0, 0.01) << "the first paint at " << x << "," << y;
                    EXPECT_NEAR(c.green, 0.5, 0.01) << x << "," << y;
                }
            }
        EXPECT_EQ(PixelOf(frame, 2, 2).alpha, 0.0) << "far from both";
    }
}

// The surface's motions of the render tests, one a frame through image sequences of the UV and the ID pass:
// the left layer's effect reads both passes, the right one's (at x 64) the UV pass alone, its paint laid
// where no ID pass named an object. Frame 0 shows the surface as it was painted.
TEST(ScenarioGlimmetTest, PaintFollowsTheSurfaceUnderEachMotion) {
    const aehost::testing::PaintedBlock block{kBlock, kBlock, 6, 6};
    const std::vector<aehost::testing::SurfaceMotion> motions = aehost::testing::SurfaceMotions(block, kSide);
    aehost::testing::Scratch folder;
    const auto write = [&](int frame, const aehost::testing::SurfaceMotion* m) {
        std::vector<PF_PixelFloat> uv, id;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                auto p = m ? m->shows(x, y) : aehost::testing::SurfacePoint{double(x), double(y)};
                // A point past the surface's edge (its coordinates outside 0 to 1) is none of it: the pass
                // shows no surface there, as a renderer's would.
                const auto within = [](double at) { return at >= -0.5 && at <= kSide - 0.5; };
                if (p && !(within(p->x) && within(p->y))) p.reset();
                uv.push_back(p ? PF_PixelFloat{1.0f, float((p->x + 0.5) / 64), float((p->y + 0.5) / 64), 0.5f}
                               : PF_PixelFloat{1, 0, 0, 0});
                PF_PixelFloat object = kObject;
                if (m && x >= m->otherObjectFrom) object.red += 1.0f / 255;
                id.push_back(object);
            }
        char name[32];
        std::snprintf(name, sizeof name, "_%04d.exr", frame);
        WriteFootage(folder.File(std::string("uv") + name), FloatImage(kSide, kSide, uv));
        WriteFootage(folder.File(std::string("id") + name), FloatImage(kSide, kSide, id));
    };
    write(0, nullptr);
    for (std::size_t i = 0; i < motions.size(); ++i) write(int(i) + 1, &motions[i]);
    ASSERT_EQ(tavrin::WriteDataFile(folder.File("object.tqg"), aehost::GlimmetPaintPayload(Block())),
              tavrin::DataFileWriteResult::kWritten);
    ASSERT_EQ(tavrin::WriteDataFile(folder.File("uv_only.tqg"),
                                    aehost::GlimmetPaintPayload(Block(kBlock, 1.0f, 0.5f, false))),
              tavrin::DataFileWriteResult::kWritten);
    WritePlate(folder);
    WriteText(
        folder.File("scenario.json"), R"({
        "composition": {"width": 128, "height": 64, "frame_rate": 24, "duration": 1, "depth": 32},
        "layers": [
          {"footage": "plate.exr", "position": [0, 0],
           "effect": {"params": {)" + kShowGlimmetPaint +
                                          R"(, "Glimmet Pass": {"layer": 2}, "Glimmet ID": {"layer": 3}},
                      "glimmet_file": "object.tqg"}},
          {"footage": "plate.exr", "position": [64, 0],
           "effect": {"params": {)" + kShowGlimmetPaint +
                                          R"(, "Glimmet Pass": {"layer": 2}},
                      "glimmet_file": "uv_only.tqg"}},
          {"footage": "uv_####.exr", "position": [0, 0], "visible": false},
          {"footage": "id_####.exr", "position": [0, 0], "visible": false}],
        "frames": [1, 2, 3, 4, 5, 6]})");
    const aehost::ScenarioRunResult result = aehost::testing::RunQuietScenario(folder);
    ASSERT_EQ(result.frameFiles.size(), motions.size());
    for (std::size_t i = 0; i < motions.size(); ++i) {
        const HostImage frame = ReadBack(result.frameFiles[i]);
        for (bool idPass : {true, false}) {
            SCOPED_TRACE(std::string(motions[i].name) + (idPass ? "" : ", no ID pass"));
            const int left = idPass ? 0 : kSide;
            const int painted = aehost::testing::ExpectPaintUnderMotion(
                motions[i], block, kSide, kSide, idPass, [&](int x, int y) {
                    const aehost::framepaint::Colour c = PixelOf(frame, left + x, y);
                    return aehost::testing::SeenPaint{c.alpha, c.red, c.green};
                });
            EXPECT_EQ(painted > 0, !idPass || motions[i].otherObjectFrom > 0);
        }
    }
}

// A UV pass from another renderer keeps its pixels in a data window apart from its display window: one
// larger (overscan) or smaller (auto-cropped) than the image. The effect reads each pass pixel where the
// file puts it, so the paint lands on the same surface points as through the plain pass, byte for byte.
TEST(ScenarioGlimmetTest, APassDataWindowIsReadWhereTheFilePutsIt) {
    const struct {
        const char* name;
        Imath::Box2i data;
    } cases[] = {{"overscan", aehost::testing::Window(-8, -6, kSide + 9, kSide + 5)},
                 {"cropped", aehost::testing::Window(14, 10, 45, 41)}};
    const auto frameThrough = [](const std::string& uvFootage, const auto& writeFootage) {
        aehost::testing::Scratch folder;
        writeFootage(folder.File(uvFootage));
        EXPECT_EQ(tavrin::WriteDataFile(folder.File("7001.tqg"), aehost::GlimmetPaintPayload(Block())),
                  tavrin::DataFileWriteResult::kWritten);
        WriteScenario(folder, uvFootage, R"("glimmet_file": "7001.tqg")", "[0]");
        const aehost::ScenarioRunResult result = aehost::testing::RunQuietScenario(folder);
        EXPECT_EQ(result.frameFiles.size(), 1u);
        return result.frameFiles.empty() ? HostImage{} : ReadBack(result.frameFiles[0]);
    };
    const HostImage plain =
        frameThrough("uv.exr", [](const std::string& path) { WriteFootage(path, UVPass(0, 0)); });
    ASSERT_FALSE(plain.pixels.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HostImage windowed = frameThrough("uv.exr", [&](const std::string& path) {
            aehost::testing::WriteExr(path, aehost::testing::Window(0, 0, kSide - 1, kSide - 1), c.data,
                                      {"A", "R", "G", "B"}, [](int k, int x, int y) {
                                          const PF_PixelFloat p = Surface(x, y);
                                          const float channels[4] = {p.alpha, p.red, p.green, p.blue};
                                          return channels[k];
                                      });
        });
        ASSERT_EQ(windowed.width, plain.width);
        ASSERT_EQ(windowed.height, plain.height);
        EXPECT_EQ(windowed.pixels, plain.pixels);
    }
}

}  // namespace
