// A headless host with the monitor and the real Daubrix.so, a composition with one footage layer carrying
// the effect, and paint data files in a cache folder the monitor knows: the stage of the smart-render
// tests. Footage pixel (x, y) is opaque with red 10 x + 5, green 20 y + 5, blue 100.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TavrinSamples.h"
#include "aehost/AeHost.h"
#include "aehost/SmartRender.h"

namespace render_test {

inline constexpr int kLayerWidth = 12;
inline constexpr int kLayerHeight = 8;

/// One render: the output's pixels as float, alpha, red, green, blue, row by row.
struct Rendered {
    PF_Err preRender = PF_Err_NONE;
    PF_Err render = PF_Err_NONE;  ///< a failed pre-render's result when there was no render
    int width = 0, height = 0;
    std::vector<PF_PixelFloat> pixels;
    std::vector<uint8_t> bytes;       ///< the output rows without their padding
    std::vector<A_long> checkoutIds;  ///< what pre-render checked out
    const PF_PixelFloat& At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

class SmartRenderFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// The footage pixel as float.
    static PF_PixelFloat FootagePixel(int x, int y);
    /// Writes a frame-paint (kind 1) or fill (kind 2) data file of the samples into the cache folder and
    /// reports it to the monitor; returns the entity identifier.
    uint64_t AddFramePaint(const std::vector<tavrin::TavrinFrameSampleData>& samples);
    uint64_t AddFill(const std::vector<tavrin::TavrinFillSampleData>& samples);
    /// Writes glimmet paint into the cache folder, reported to the monitor; returns its identifier.
    uint64_t AddGlimmetPaint(const std::vector<tavrin::TavrinGlimmetSampleData>& samples);
    /// Names the glimmet paint in "Effect Data State" (with a new state identifier).
    void ShowGlimmetPaint(uint64_t uid);
    /// A float footage layer (an OpenEXR file of the pixels) under the effect's layer.
    aehost::Layer& AddFloatLayer(const std::string& name, const std::vector<PF_PixelFloat>& pixels, int width,
                                 int height);
    /// Puts the entity on "Paint Keyframes" (5) or "Fill Keyframes" (6) at the frame (24 per second).
    void KeyPaint(int position, uint64_t uid, A_long frame);
    /// Sets a parameter's value.
    void SetParam(int position, double value);
    /// Pre-render and render at the frame; the settings' time is replaced by the frame's.
    Rendered Render(A_long frame, aehost::SmartRenderSession::Settings settings = {});

    aehost::AeHost m_host;
    aehost::EffectModule* m_effect = nullptr;
    aehost::Layer* m_layer = nullptr;
    aehost::EffectInstance* m_instance = nullptr;
    std::filesystem::path m_folder;
    uint64_t m_nextUid = 1000;

  private:
    uint64_t AddDataFile(int32_t kind, const void* samples, size_t count, size_t sampleSize);
};

}  // namespace render_test
