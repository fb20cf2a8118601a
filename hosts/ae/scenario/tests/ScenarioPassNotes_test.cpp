// A pass the effect cannot read as it is meant to is told in the run's notes, naming what is wrong: a pass
// of another size than the effect's layer, UV coordinates outside 0 to 1, a UV pass filtered at its edges, a
// UV pass of 8 bits a channel, an OpenEXR file without R or G. Good passes, ours and the pass exporter's,
// stay silent.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CommandRun.h"
#include "ExrFiles.h"
#include "GlimmetMessages.h"
#include "ScenarioTestFiles.h"

namespace {

namespace fs = std::filesystem;
using aehost::HostImage;
using aehost::testing::FloatImage;
using aehost::testing::WriteFootage;
using Outcome = hosttesting::CommandOutcome;

constexpr int kWidth = 48, kHeight = 32;
constexpr char kUVNote[] = "note: layers[1], the \"Glimmet Pass\" layer of layers[0], at frame 0: ";
constexpr char kIDNote[] = "note: layers[2], the \"Glimmet ID\" layer of layers[0], at frame 0: ";

// A pass pixel that shows a surface point: u by column, v by row.
using PassPixel = std::function<PF_PixelFloat(int x, int y, int width, int height)>;

PF_PixelFloat Surface(int x, int y, int width, int height) {
    return {1.0f, (x + 0.5f) / float(width), (y + 0.5f) / float(height), 0.5f};
}

// The surface inside a frame of black (seen, no surface), with a transparent corner: a good pass.
PF_PixelFloat Framed(int x, int y, int width, int height) {
    if (x < 4 && y < 4) return {0, 0, 0, 0};
    if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2) return {1, 0, 0, 0};
    return Surface(x, y, width, height);
}

// The UVs of two tiles side by side: u runs to 2.
PF_PixelFloat Tiled(int x, int y, int width, int height) {
    PF_PixelFloat p = Surface(x, y, width, height);
    p.red *= 2;
    return p;
}

// A disc of the surface filtered at its rim: half covered there, its coordinates blended with black.
PF_PixelFloat Filtered(int x, int y, int width, int height) {
    const double r = std::hypot(x + 0.5 - width / 2.0, y + 0.5 - height / 2.0);
    if (r > 13) return {0, 0, 0, 0};
    const PF_PixelFloat p = Surface(x, y, width, height);
    if (r <= 12) return p;
    return {0.5f, p.red * 0.5f, p.green * 0.5f, p.blue * 0.5f};
}

// The surface's coordinates in channels "u" and "v", as some renderers name them, with no R or G.
void WriteUVChannelsPass(const std::string& path) {
    const Imath::Box2i image = aehost::testing::Window(0, 0, kWidth - 1, kHeight - 1);
    aehost::testing::WriteExr(path, image, image, {"A", "u", "v"}, [](int k, int x, int y) {
        const PF_PixelFloat p = Surface(x, y, kWidth, kHeight);
        return k == 0 ? p.alpha : k == 1 ? p.red : p.green;
    });
}

HostImage FloatPass(int width, int height, const PassPixel& pixel) {
    std::vector<PF_PixelFloat> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(pixel(x, y, width, height));
    return FloatImage(width, height, pixels);
}

// The float pass at 8 or 16 bits a channel (8: 0 to 255, 16: 0 to 32768).
HostImage IntegerPass(int width, int height, const PassPixel& pixel, bool sixteen) {
    const HostImage source = FloatPass(width, height, pixel);
    const std::size_t count = std::size_t(width) * height;
    HostImage image{width, height, sixteen ? AEGP_WorldType_16 : AEGP_WorldType_8,
                    std::vector<unsigned char>(count * (sixteen ? 8 : 4))};
    const auto* in = reinterpret_cast<const float*>(source.pixels.data());
    for (std::size_t i = 0; i < count * 4; ++i) {
        const float v = std::fmin(std::fmax(in[i], 0.0f), 1.0f);
        if (sixteen)
            reinterpret_cast<A_u_short*>(image.pixels.data())[i] = A_u_short(std::lround(v * 32768));
        else
            image.pixels[i] = (unsigned char)std::lround(v * 255);
    }
    return image;
}

// The effect's layer over a float plate, its "Glimmet Pass" layers[1] and "Glimmet ID" layers[2], and a
// glimmet stroke across the middle at frame 0.
std::string Scenario(const std::string& uv, const std::string& id) {
    std::ostringstream text;
    text << R"({"composition": {"width": 48, "height": 32, "frame_rate": 24, "duration": 0.25, "depth": 32},
        "layers": [{"footage": "plate.exr", "position": [0, 0],
                    "effect": {"params": {"Glimmet Pass": {"layer": 1}, "Glimmet ID": {"layer": 2}}}},
                   {"footage": ")"
         << uv << R"(", "position": [0, 0], "visible": false},
                   {"footage": ")"
         << id << R"(", "position": [0, 0], "visible": false}],
        "strokes": [{"frame": 0, "draw_mode": "Glimmet", "draw_operation": "Draw",
                     "brush": {"Size": 4, "Hardness": 100, "Color": [255, 0, 0], "Paint Mode": "Full Render"},
                     "samples": [)";
    for (int i = 0; i < 10; ++i) text << "[" << 8 + 3 * i << ", 16, " << 8 * i << "], ";
    text << R"([36, 16, 88, 0, 0, 0, 0]]}],
        "frames": [0]})";
    return text.str();
}

class ScenarioPassNotesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFootage(
            m_folder.File("plate.exr"),
            FloatImage(kWidth, kHeight, std::vector<PF_PixelFloat>(kWidth * kHeight, {1, 0.2f, 0.2f, 0.2f})));
        WriteFootage(m_folder.File("id.png"), aehost::testing::EightBitImage(kWidth, kHeight, [](int, int) {
                         return PF_Pixel{255, 200, 100, 50};
                     }));
    }
    Outcome Run(const std::string& name, const std::string& uv, const std::string& id = "id.png") const {
        aehost::testing::WriteText(m_folder.File(name + ".json"), Scenario(uv, id));
        return hosttesting::RunBuiltProgram("daubrix-host",
                                            "run " + Quoted(name + ".json") + " --out " + Quoted(name));
    }
    std::string Quoted(const std::string& name) const {
        return aehost::testing::ShellQuoted(m_folder.File(name));
    }
    aehost::testing::Scratch m_folder;
};

bool Has(const Outcome& run, const std::string& text) {
    return run.output.find(text) != std::string::npos;
}

TEST_F(ScenarioPassNotesTest, APassTheEffectCannotReadIsToldWithWhatIsWrong) {
    const struct Case {
        const char* name;
        std::function<void(const std::string& folder)> write;  // writes uv.* (and id.* when it differs)
        const char* uv;
        const char* id;
        std::string note;
    } cases[] = {
        {"twice the layer's size",
         [](const std::string& f) { WriteFootage(f + "/uv.exr", FloatPass(96, 64, Surface)); }, "uv.exr",
         "id.png",
         std::string(kUVNote) +
             "it is 96x64 pixels, its effect's layer 48x32: the effect reads a pass pixel for "
             "pixel in its layer's own pixels"},
        {"half the layer's size",
         [](const std::string& f) { WriteFootage(f + "/uv.exr", FloatPass(24, 16, Surface)); }, "uv.exr",
         "id.png", std::string(kUVNote) + "it is 24x16 pixels, its effect's layer 48x32"},
        {"an ID pass of another size",
         [](const std::string& f) {
             WriteFootage(f + "/uv.exr", FloatPass(kWidth, kHeight, Surface));
             WriteFootage(f + "/id_half.png", aehost::testing::EightBitImage(24, 16, [](int, int) {
                              return PF_Pixel{255, 200, 100, 50};
                          }));
         },
         "uv.exr", "id_half.png", std::string(kIDNote) + "it is 24x16 pixels, its effect's layer 48x32"},
        {"tiled UVs",
         [](const std::string& f) { WriteFootage(f + "/uv.exr", FloatPass(kWidth, kHeight, Tiled)); },
         "uv.exr", "id.png",
         std::string(kUVNote) +
             "it has 768 pixels with a coordinate outside 0 to 1 (R 1.02083 at (24, 0)): the "
             "effect reads one tile of coordinates from 0 to 1"},
        {"filtered edges",
         [](const std::string& f) { WriteFootage(f + "/uv.exr", FloatPass(kWidth, kHeight, Filtered)); },
         "uv.exr", "id.png",
         std::string(kUVNote) +
             "it has 92 pixels with an alpha between 0 and 1 (alpha 0.5 at (20, 3)): the pass is "
             "filtered at its edges"},
        {"8 bits a channel",
         [](const std::string& f) {
             WriteFootage(f + "/uv.png", IntegerPass(kWidth, kHeight, Surface, false));
         },
         "uv.png", "id.png", std::string(kUVNote) + "it has 8 bits a channel"},
        {"u and v channels", [](const std::string& f) { WriteUVChannelsPass(f + "/uv.exr"); }, "uv.exr",
         "id.png",
         std::string(kUVNote) +
             "its file has no R or G channel (it has A, u, v): the effect reads the surface "
             "coordinates from R, G and B, so put U in R and V in G"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's passes in a folder of its own; the shared ID pass beside the scenarios.
        const std::string name = "case" + std::to_string(run++);
        fs::create_directories(m_folder.File(name));
        c.write(m_folder.File(name));
        const std::string id = c.id == std::string("id.png") ? c.id : name + "/" + c.id;
        const Outcome outcome = Run(name, name + "/" + c.uv, id);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_TRUE(Has(outcome, c.note)) << outcome.output;
    }
}

// The run tells the pass without R or G for what it is, in place of the effect's word that the pass shows no
// surface under the paint, which says no more.
TEST_F(ScenarioPassNotesTest, APassWithoutRedOrGreenIsToldInPlaceOfNoSurface) {
    WriteUVChannelsPass(m_folder.File("uv.exr"));
    const Outcome outcome = Run("run", "uv.exr");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_TRUE(Has(outcome, std::string(kUVNote) + "its file has no R or G channel")) << outcome.output;
    EXPECT_FALSE(Has(outcome, "shows no surface under the paint")) << outcome.output;
}

// Passes the effect reads as they are meant to say nothing of themselves: float and 16-bit, with black and
// transparent pixels where no surface is seen; the stroke then paints.
TEST_F(ScenarioPassNotesTest, GoodPassesStaySilent) {
    WriteFootage(m_folder.File("good.exr"), FloatPass(kWidth, kHeight, Framed));
    WriteFootage(m_folder.File("good16.png"), IntegerPass(kWidth, kHeight, Framed, true));
    for (const char* pass : {"good.exr", "good16.png"}) {
        SCOPED_TRACE(pass);
        const Outcome outcome = Run(std::string("run-") + pass, pass);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_FALSE(Has(outcome, "layer of layers[0]")) << outcome.output;
        EXPECT_TRUE(Has(outcome, "strokes[0]: painted at frame 0")) << outcome.output;
    }
}

// The pass exporter's passes of the glue example stay silent too.
TEST_F(ScenarioPassNotesTest, ThePassExportersPassesStaySilent) {
    const fs::path example = fs::path(DAUBRIX_BIN_DIR).parent_path() / "examples" / "glue" / "scenario.json";
    if (!fs::exists(example)) GTEST_SKIP() << "the glue example was not built: " << example;
    const Outcome outcome = hosttesting::RunBuiltProgram(
        "daubrix-host", "run " + aehost::testing::ShellQuoted(example.string()) + " --out " + Quoted("glue"));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_FALSE(Has(outcome, "layer of layers[0]")) << outcome.output;
}

}  // namespace
