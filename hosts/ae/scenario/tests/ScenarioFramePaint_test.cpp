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
#include "ScenarioData.h"
#include "ScenarioRun.h"
#include "ScenarioTestFiles.h"

namespace {

using aehost::HostImage;
using aehost::testing::ReadBack;
using aehost::testing::WriteFootage;
using aehost::testing::WriteText;

constexpr int kWidth = 16;
constexpr int kHeight = 9;
constexpr int kFrameRate = 24;

// ---- The data file, read apart from the effect's reader ----

// Straight colour in 0..1 (float footage may go beyond).
struct Colour {
    double alpha = 0, red = 0, green = 0, blue = 0;
};

struct Sample {
    Colour colour;
    int x = 0, y = 0;
    double keep = 0, paint = 0, restore = 0;
};

template <class T>
T At(const std::vector<unsigned char>& bytes, std::size_t offset) {
    T value;
    if (offset + sizeof(T) > bytes.size()) throw std::out_of_range("read past the end");
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// File: int32 0 | int32 payload size | zlib stream. Payload: int32 0, flag byte, 3 bytes, int32 width,
// int32 height, int32 sample count, then 40-byte samples: float r g b a, int16 x y, float coverage,
// int32 operation, float keep, paint, restore weights.
std::vector<Sample> DecodeFramePaintFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> image{std::istreambuf_iterator<char>(file), {}};
    std::vector<unsigned char> payload(At<std::uint32_t>(image, 4));
    uLongf size = uLongf(payload.size());
    EXPECT_EQ(uncompress(payload.data(), &size, image.data() + 8, uLong(image.size() - 8)), Z_OK);
    EXPECT_EQ(size, payload.size());
    EXPECT_EQ(At<std::int32_t>(payload, 8), kWidth);
    EXPECT_EQ(At<std::int32_t>(payload, 12), kHeight);
    std::vector<Sample> samples(std::size_t(At<std::int32_t>(payload, 16)));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::size_t at = 20 + 40 * i;
        Sample& s = samples[i];
        s.colour = {At<float>(payload, at + 12), At<float>(payload, at), At<float>(payload, at + 4),
                    At<float>(payload, at + 8)};
        s.x = At<std::int16_t>(payload, at + 16), s.y = At<std::int16_t>(payload, at + 18);
        s.keep = At<float>(payload, at + 28), s.paint = At<float>(payload, at + 32);
        s.restore = At<float>(payload, at + 36);
    }
    return samples;
}

// ---- The rules ----

// The scenario's paint keyframes hold (no interpolation), so every time before the first keyframe takes
// its incoming interpolation and every time after a keyframe its outgoing one: all are not linear.
// A time is governed (paint shows) when a keyframe lies at it or a not-linear interpolation leads to it;
// the value in effect is that of the keyframe at or before the time, or of the first keyframe.
struct Key {
    int frame;
    bool linearIn = false, linearOut = false;
    int file;  // index into the test's data files
};

std::optional<int> GoverningFile(const std::vector<Key>& keys, int frame) {
    if (keys.empty()) return std::nullopt;
    bool notLinear = false;
    const Key* inEffect = &keys.front();
    for (const Key& key : keys) {
        if (key.frame == frame) return key.file;
        if (key.frame < frame) {
            notLinear = !key.linearOut;
            inEffect = &key;
            continue;
        }
        notLinear = notLinear || !key.linearIn;
        break;
    }
    return notLinear ? std::optional<int>(inEffect->file) : std::nullopt;
}

// One layer pixel under one sample, paint shown, composited over the input, no fill.
Colour Composite(const Colour& o, const Sample& s) {
    if (s.keep == 0 && s.paint == 0 && s.restore == 0) return {0, o.red, o.green, o.blue};
    const double k = s.keep * o.alpha, e = o.alpha * s.restore, f = s.paint * s.colour.alpha;
    const double h = k;
    const double t = f + h + e;
    if (t == 0) return o;
    const auto mix = [&](double sc, double oc) { return (f * sc + h * oc + e * oc) / t; };
    return {t, mix(s.colour.red, o.red), mix(s.colour.green, o.green), mix(s.colour.blue, o.blue)};
}

// ---- Pictures ----

// The footage: opaque, half-covered and one fully transparent pixel; in float one colour beyond 1.
Colour Footage(int x, int y, bool isFloat) {
    const double alpha = (x == 8 && y == 1) ? 0 : (x % 3 == 0 ? 128 : 255) / 255.0;
    const double red = (isFloat && x == 5 && y == 0) ? 1.75 : 15 * x / 255.0;
    return {alpha, red, 25 * y / 255.0, (7 * (x + y) + 30) / 255.0};
}

// The layer as the footage file holds it (8-bit values are whole steps of 1/255).
HostImage FootageImage(bool isFloat) {
    const std::size_t pixelSize = isFloat ? 16 : 4;
    HostImage image{kWidth, kHeight, isFloat ? AEGP_WorldType_32 : AEGP_WorldType_8,
                    std::vector<unsigned char>(kWidth * kHeight * pixelSize)};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Colour c = Footage(x, y, isFloat);
            unsigned char* at = &image.pixels[(std::size_t(y) * kWidth + x) * pixelSize];
            if (isFloat) {
                const PF_PixelFloat p{float(c.alpha), float(c.red), float(c.green), float(c.blue)};
                std::memcpy(at, &p, sizeof p);
            } else {
                const auto byte = [](double v) { return A_u_char(std::lround(v * 255)); };
                const PF_Pixel p{byte(c.alpha), byte(c.red), byte(c.green), byte(c.blue)};
                std::memcpy(at, &p, sizeof p);
            }
        }
    return image;
}

Colour PixelOf(const HostImage& image, int x, int y) {
    const std::size_t index = std::size_t(y) * image.width + x;
    if (image.type == AEGP_WorldType_32) {
        PF_PixelFloat p;
        std::memcpy(&p, &image.pixels[index * 16], 16);
        return {p.alpha, p.red, p.green, p.blue};
    }
    PF_Pixel p;
    std::memcpy(&p, &image.pixels[index * 4], 4);
    return {p.alpha / 255.0, p.red / 255.0, p.green / 255.0, p.blue / 255.0};
}

// The expected frame: the footage, with each sample of the governing file composited at its pixel.
std::vector<std::optional<Colour>> ExpectedFrame(const HostImage& footage, const std::vector<Sample>* paint) {
    std::vector<std::optional<Colour>> frame(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) frame[std::size_t(y) * kWidth + x] = PixelOf(footage, x, y);
    if (paint == nullptr) return frame;
    for (const Sample& s : *paint)
        if (s.x >= 0 && s.y >= 0 && s.x < kWidth && s.y < kHeight) {
            auto& pixel = frame[std::size_t(s.y) * kWidth + s.x];
            pixel = Composite(*pixel, s);
        }
    return frame;
}

// An 8-bit channel is the result clamped to 0..1, times 255, truncated. Where the exact value lies a hair
// from a step, float arithmetic may land on either side: both neighbours are then right.
bool EightBitChannelMatches(double expected, double actual) {
    const double scaled = std::clamp(expected, 0.0, 1.0) * 255;
    const double got = std::lround(actual * 255);
    if (got == std::floor(scaled)) return true;
    return std::abs(scaled - std::round(scaled)) < 1e-3 && got == std::round(scaled) - 1;
}

bool FloatChannelMatches(double expected, double actual) {
    return std::abs(expected - actual) <= 1e-5 * std::max(1.0, std::abs(expected));
}

// A transparent result keeps its colour in the effect's output, but the composition over an empty
// background shows no colour there: only its alpha is compared.
std::string CompareFrame(const HostImage& actual, const std::vector<std::optional<Colour>>& expected) {
    if (actual.width != kWidth || actual.height != kHeight) return "frame size differs";
    const auto matches = actual.type == AEGP_WorldType_32 ? FloatChannelMatches : EightBitChannelMatches;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Colour e = *expected[std::size_t(y) * kWidth + x];
            const Colour a = PixelOf(actual, x, y);
            const bool same = matches(e.alpha, a.alpha) &&
                              (a.alpha == 0 || (matches(e.red, a.red) && matches(e.green, a.green) &&
                                                matches(e.blue, a.blue)));
            if (same) continue;
            std::ostringstream text;
            text << "pixel (" << x << ", " << y << "): expected argb " << e.alpha << " " << e.red << " "
                 << e.green << " " << e.blue << ", rendered " << a.alpha << " " << a.red << " " << a.green
                 << " " << a.blue;
            return text.str();
        }
    return "";
}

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
        aehost::ScenarioRunOptions options;
        options.outDir = m_folder.File("out");
        options.effectPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix.so";
        options.monitorPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix_monitor.so";
        auto result = aehost::RunScenario(aehost::ReadScenario(m_folder.File("scenario.json")), options);
        EXPECT_TRUE(result.leaks.empty()) << result.leaks.front();
        EXPECT_TRUE(result.notes.empty()) << result.notes.front();
        return result;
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
