// Frame paint checked apart from the effect's code: a data file inflated with zlib and its samples read
// field by field, which keyframe governs a frame by the interpolation rule of the paint finders, and each
// painted pixel by the frame-paint compositing rule. Shared by the end-to-end scenario tests.
#pragma once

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
#include <stdexcept>
#include <string>
#include <vector>

#include "aehost/ImageFiles.h"

namespace aehost::framepaint {

inline constexpr int kWidth = 16;
inline constexpr int kHeight = 9;
inline constexpr int kFrameRate = 24;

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
inline T At(const std::vector<unsigned char>& bytes, std::size_t offset) {
    T value;
    if (offset + sizeof(T) > bytes.size()) throw std::out_of_range("read past the end");
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// File: int32 0 | int32 payload size | zlib stream. Payload: int32 0, flag byte, 3 bytes, int32 width,
// int32 height, int32 sample count, then 40-byte samples: float r g b a, int16 x y, float coverage,
// int32 operation, float keep, paint, restore weights.
inline std::vector<Sample> DecodeFramePaintFile(const std::string& path) {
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

inline std::optional<int> GoverningFile(const std::vector<Key>& keys, int frame) {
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
inline Colour Composite(const Colour& o, const Sample& s) {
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
inline Colour Footage(int x, int y, bool isFloat) {
    const double alpha = (x == 8 && y == 1) ? 0 : (x % 3 == 0 ? 128 : 255) / 255.0;
    const double red = (isFloat && x == 5 && y == 0) ? 1.75 : 15 * x / 255.0;
    return {alpha, red, 25 * y / 255.0, (7 * (x + y) + 30) / 255.0};
}

// The layer as the footage file holds it (8-bit values are whole steps of 1/255).
inline HostImage FootageImage(bool isFloat) {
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

inline Colour PixelOf(const HostImage& image, int x, int y) {
    const std::size_t index = std::size_t(y) * image.width + x;
    if (image.type == AEGP_WorldType_32) {
        PF_PixelFloat p;
        std::memcpy(&p, &image.pixels[index * 16], 16);
        return {p.alpha, p.red, p.green, p.blue};
    }
    if (image.type == AEGP_WorldType_16) {
        PF_Pixel16 p;
        std::memcpy(&p, &image.pixels[index * 8], 8);
        return {p.alpha / 32768.0, p.red / 32768.0, p.green / 32768.0, p.blue / 32768.0};
    }
    PF_Pixel p;
    std::memcpy(&p, &image.pixels[index * 4], 4);
    return {p.alpha / 255.0, p.red / 255.0, p.green / 255.0, p.blue / 255.0};
}

// The expected frame: the footage, with each sample of the governing file composited at its pixel.
inline std::vector<std::optional<Colour>> ExpectedFrame(const HostImage& footage,
                                                        const std::vector<Sample>* paint) {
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
inline bool EightBitChannelMatches(double expected, double actual) {
    const double scaled = std::clamp(expected, 0.0, 1.0) * 255;
    const double got = std::lround(actual * 255);
    if (got == std::floor(scaled)) return true;
    return std::abs(scaled - std::round(scaled)) < 1e-3 && got == std::round(scaled) - 1;
}

inline bool FloatChannelMatches(double expected, double actual) {
    return std::abs(expected - actual) <= 1e-5 * std::max(1.0, std::abs(expected));
}

// A transparent result keeps its colour in the effect's output, but the composition over an empty
// background shows no colour there: only its alpha is compared.
inline std::string CompareFrame(const HostImage& actual, const std::vector<std::optional<Colour>>& expected) {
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

// ---- The pen scenario ----

// One stroke across the middle of the footage layer (plate.png) at one pressure: presses at x = 2..13 of
// row 4, 8 ms apart, released at 100 ms; `brush` adds to the brush values (the dynamics). Saved, so
// that the stroke's data file stays after the run for the checks to read.
inline constexpr int kPenLineY = 4;
inline constexpr int kPenLineFirstX = 2;
inline constexpr int kPenLineLastX = 13;

inline std::string PenLineScenario(double pressure, const std::string& brush, double tiltX = 0) {
    std::ostringstream text;
    text << R"({"composition": {"width": )" << kWidth << R"(, "height": )" << kHeight << R"(, "frame_rate": )"
         << kFrameRate << R"(, "duration": 1},
        "layers": [{"footage": "plate.png", "position": [0, 0],
                    "effect": {"params": {"Render Paint": 2, "Paint on Transparent": 0}}}],
        "strokes": [{"frame": 5, "draw_mode": "Frame", "draw_operation": "Draw",
                     "brush": {"Hardness": 100, "Color": [255, 0, 0], "16": 100,
                               "Paint Mode": "Full Render", )"
         << brush << R"(},
                     "samples": [)";
    for (int x = kPenLineFirstX; x <= kPenLineLastX; ++x)
        text << "[" << x << ", " << kPenLineY << ", " << 8 * (x - kPenLineFirstX) << ", " << pressure << ", "
             << tiltX << ", 0, 1], ";
    text << "[" << kPenLineLastX << ", " << kPenLineY
         << R"(, 100, 0, 0, 0, 0]]}], "steps": ["save"], "frames": [5]})";
    return text.str();
}

}  // namespace aehost::framepaint
