// GoogleTest fixture: a headless 3D host with the real pass exporter library loaded.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "c4dhost/C4dHost.h"
#include "c4dhost/FrameRender.h"
#include "c4dhost/RenderCommand.h"
#include "c4dhost/SceneFile.h"

namespace c4dhost {

inline std::string ExporterPath(const char* file = kExporterFile) {
    return std::string(DAUBRIX_PLUGIN_DIR) + "/" + file;
}

class C4dHostTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(m_host.LoadPlugin(ExporterPath()), ""); }
    LoadedScene Load(const std::string& text) { return LoadSceneText(m_host, text); }
    FrameResult Render(const LoadedScene& scene, Int32 frame = 0) {
        return RenderFrame(m_host, scene.doc, scene.setup, frame);
    }
    /// One pixel's three channels of a pass.
    static const unsigned char* IdAt(const PassImage& p, int x, int y) {
        return &p.bytes[size_t(3 * (y * p.width + x))];
    }
    static const float* UvAt(const PassImage& p, int x, int y) {
        return &p.floats[size_t(3 * (y * p.width + x))];
    }

    C4dHost m_host;
};

}  // namespace c4dhost
