// Files for scenario tests: a scratch folder, footage written from plain pixels, scenario text.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ScenarioRun.h"
#include "aehost/HostPlatform.h"
#include "aehost/ImageFiles.h"

namespace aehost::testing {

/// A fresh folder removed with its content when dropped.
class Scratch {
  public:
    Scratch() {
        static std::atomic<int> counter{0};
        m_path = std::filesystem::temp_directory_path() /
                 ("daubrix-scenario-" + std::to_string(HostProcessId()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    // Never throws: on Windows a program the test ran may hold one of its files a moment after it ended.
    ~Scratch() {
        std::error_code error;
        for (int attempt = 0; attempt < 50; ++attempt) {
            std::filesystem::remove_all(m_path, error);
            if (!error) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    std::string Path() const { return m_path.string(); }

  private:
    std::filesystem::path m_path;
};

/// Writes compact pixels of `type` (the host's channel order) as an image file.
inline void WriteFootage(const std::string& path, const HostImage& image) {
    PF_EffectWorld world{};
    world.data = const_cast<unsigned char*>(image.pixels.data());
    world.width = image.width, world.height = image.height;
    world.rowbytes = A_long(image.pixels.size() / std::size_t(image.height));
    ASSERT_EQ(WriteImageFile(path, world, image.type), "");
}

/// An 8-bit image whose pixel (x, y) is made by `pixel`.
template <class F>
HostImage EightBitImage(int width, int height, F pixel) {
    HostImage image{width, height, AEGP_WorldType_8,
                    std::vector<unsigned char>(std::size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const PF_Pixel p = pixel(x, y);
            std::memcpy(&image.pixels[(std::size_t(y) * width + x) * 4], &p, 4);
        }
    return image;
}

/// A float image of width x height pixels, rows top first.
inline HostImage FloatImage(int width, int height, const std::vector<PF_PixelFloat>& pixels) {
    HostImage image{width, height, AEGP_WorldType_32, std::vector<unsigned char>(pixels.size() * 16)};
    std::memcpy(image.pixels.data(), pixels.data(), image.pixels.size());
    return image;
}

/// The path in single quotes, for a shell command line (the scratch folders hold no quote).
inline std::string ShellQuoted(const std::string& path) {
    std::string quoted(1, '\'');
    quoted += path;
    quoted += '\'';
    return quoted;
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

/// A run through the built plug-ins into `outDir` (data files under `cacheDir`, empty: beside the frames).
inline ScenarioRunOptions BuiltPluginOptions(const std::string& outDir, const std::string& cacheDir = "") {
    ScenarioRunOptions options;
    options.outDir = outDir;
    options.cacheDir = cacheDir;
    options.effectPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix" + kPluginSuffix;
    options.monitorPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix_monitor" + kPluginSuffix;
    return options;
}

/// Runs the folder's scenario.json through the built plug-ins into `out` of the folder (data files under
/// `cacheDir`, empty: beside the frames), expecting no leak.
inline ScenarioRunResult RunBuiltScenario(const Scratch& folder, const std::string& out,
                                          const std::string& cacheDir = "") {
    auto result = RunScenario(ReadScenario(folder.File("scenario.json")),
                              BuiltPluginOptions(folder.File(out), cacheDir));
    EXPECT_TRUE(result.leaks.empty()) << result.leaks.front();
    return result;
}

/// Runs the folder's scenario.json through the built plug-ins into out/, expecting no leak and no note.
inline ScenarioRunResult RunQuietScenario(const Scratch& folder) {
    ScenarioRunResult result = RunBuiltScenario(folder, "out");
    EXPECT_TRUE(result.notes.empty()) << result.notes.front();
    return result;
}

inline HostImage ReadBack(const std::string& path) {
    ImageReadResult read = ReadImageFile(path);
    EXPECT_EQ(read.error, "") << path;
    return std::move(read.image);
}

/// Empty when every channel of every pixel lies within `tolerance` (of 255); else where the first one
/// does not.
inline std::string DifferenceBeyond(const HostImage& actual, const HostImage& expected, int tolerance) {
    if (actual.width != expected.width || actual.height != expected.height) return "the sizes differ";
    for (std::size_t i = 0; i < actual.pixels.size(); ++i)
        if (std::abs(int(actual.pixels[i]) - int(expected.pixels[i])) > tolerance) {
            const std::size_t pixel = i / 4;
            return "pixel (" + std::to_string(pixel % actual.width) + ", " +
                   std::to_string(pixel / actual.width) + ") channel " + std::to_string(i % 4) + ": " +
                   std::to_string(actual.pixels[i]) + " against " + std::to_string(expected.pixels[i]);
        }
    return "";
}

}  // namespace aehost::testing
