// Small float images for the image tests: owned pixels plus a view on them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/OX_GenericImageBuffer.h"

// Row-major float pixels with rowPixels = width + padding per row; the padding pixels are part of
// the buffer and take the fill value.
struct FloatImage {
    int width = 0;
    int height = 0;
    int rowPixels = 0;
    std::vector<PF_PixelFloat> pixels;

    FloatImage(int w, int h, PF_PixelFloat fill = {}, int padding = 0)
        : width(w),
          height(h),
          rowPixels(w + padding),
          pixels(static_cast<std::size_t>(w + padding) * h, fill) {}

    // x must be below rowPixels and y below height; no bounds are checked.
    PF_PixelFloat& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * rowPixels + x]; }
    const PF_PixelFloat& At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * rowPixels + x];
    }
    // The view points into `pixels`, so it is valid only while this image lives and the vector is
    // not resized. It is given rowPixels as its row length, which lets tests check how padded rows
    // are handled.
    OX_GenericImageBuffer View(std::uint32_t bits = OX_GenericImageBuffer::kFloatBitsPerPixel) {
        return OX_GenericImageBuffer(pixels.data(), rowPixels, width, height, bits);
    }
};

inline constexpr PF_PixelFloat kOpaqueWhite = {1.0f, 1.0f, 1.0f, 1.0f};

// Deterministic varied pixels (a small linear congruential generator), alpha 0 in about one pixel of eight.
inline FloatImage PatternImage(int w, int h, std::uint32_t seed, int padding = 0) {
    FloatImage image(w, h, {}, padding);
    std::uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state divided by 2^24 give a float in [0, 1).
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float a = next();
            // A first draw under 0.125 becomes alpha 0, which gives about one transparent pixel in
            // eight.
            image.At(x, y) = {a < 0.125f ? 0.0f : a, next(), next(), next()};
        }
    }
    return image;
}

inline bool SameBytes(const FloatImage& a, const FloatImage& b) {
    // Padding pixels are compared too, so both images need the same layout.
    return a.pixels.size() == b.pixels.size() &&
           std::equal(a.pixels.begin(), a.pixels.end(), b.pixels.begin(),
                      [](const PF_PixelFloat& p, const PF_PixelFloat& q) {
                          // A bytewise compare treats a NaN as equal to itself and tells -0 from
                          // +0, unlike ==.
                          return std::memcmp(&p, &q, sizeof p) == 0;
                      });
}

inline void ExpectPixelNear(const PF_PixelFloat& actual, const PF_PixelFloat& expected, float tolerance,
                            const char* what = "") {
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance) << what;
    EXPECT_NEAR(actual.red, expected.red, tolerance) << what;
    EXPECT_NEAR(actual.green, expected.green, tolerance) << what;
    EXPECT_NEAR(actual.blue, expected.blue, tolerance) << what;
}
