// Brush textures from the host's worlds: a grabbed composition image arrives as a 32-bit float world with
// rows padded beyond its width; the texture brush, the clone source and the stamp work from it.
#include <gtest/gtest.h>

#include "AeHostTest.h"
#include "StrokeTestSupport.h"
#include "ae/AEGP_SuiteHandler.h"
#include "brush/CloneSource.h"
#include "foundation/OX_HostImageBuffer.h"

namespace {

class BrushTextureHost : public aehost::AeHostTest {
  protected:
    // A world of the host whose pixel (x, y) is opaque with red x / 100 and blue y / 100.
    AEGP_WorldH NewWorld(AEGP_WorldType type, int w, int h) {
        AEGP_WorldH world = m_host.GetWorlds().NewHostWorldHandle(type, w, h, true);
        if (type != AEGP_WorldType_32) return world;
        PF_EffectWorld* record = m_host.GetWorlds().RecordOf(world);
        for (int y = 0; y < h; ++y) {
            auto* row =
                reinterpret_cast<PF_PixelFloat*>(static_cast<char*>(record->data) + record->rowbytes * y);
            for (int x = 0; x < w; ++x) row[x] = {1, x / 100.0f, 0.5f, y / 100.0f};
        }
        return world;
    }
    OX_GenericImageBuffer View(AEGP_WorldH world, AEGP_WorldType type) {
        m_buffers.push_back(std::make_unique<OX_HostImageBuffer>(m_host.GetWorlds().RecordOf(world), type));
        return m_buffers.back()->FloatView();
    }
    void Release(AEGP_WorldH world) { m_host.GetWorlds().ReleaseWorld(m_host.GetWorlds().RecordOf(world)); }

    std::vector<std::unique_ptr<OX_HostImageBuffer>> m_buffers;
};

TEST_F(BrushTextureHost, ASquareOfAPaddedFloatWorldBecomesTheTexture) {
    const AEGP_WorldH world = NewWorld(AEGP_WorldType_32, 40, 30);
    const OX_GenericImageBuffer view = View(world, AEGP_WorldType_32);
    ASSERT_GT(view.RowPixels(), view.Width()) << "the host pads its rows";
    TextureInfo texture(8, 8);
    GrabTextureFromBuffer(view, texture, 20, 10);
    ASSERT_EQ(texture.Width(), 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            ASSERT_FLOAT_EQ(texture.At(x, y).red, (16 + x) / 100.0f) << x << "," << y;
            ASSERT_FLOAT_EQ(texture.At(x, y).blue, (6 + y) / 100.0f) << x << "," << y;
        }
    Release(world);
}

TEST_F(BrushTextureHost, AnEightBitWorldGivesNoTextureAndTheBrushStaysParametric) {
    const AEGP_WorldH world = NewWorld(AEGP_WorldType_8, 40, 30);
    TextureInfo texture(8, 8);
    GrabTextureFromBuffer(View(world, AEGP_WorldType_8), texture, 20, 10);
    EXPECT_TRUE(texture.Empty());
    Painter painter(40, 40, RoundBrush(8), 1, &texture);
    painter.Stroke(Painter::Samples({{20, 20}}));
    EXPECT_FLOAT_EQ(painter.raster.At(20, 20).red, 1.0f) << "the brush colour, not a texture";
    Release(world);
}

TEST_F(BrushTextureHost, ATextureBrushFromAWorldStampsTheWorldsColours) {
    const AEGP_WorldH world = NewWorld(AEGP_WorldType_32, 64, 64);
    TextureInfo texture(16, 16);
    GrabTextureFromBuffer(View(world, AEGP_WorldType_32), texture, 32, 32);
    StrokeRasterizeBrushParams p = RoundBrush(8);
    p.brushKind = kBrushKindTexture;
    Painter painter(40, 40, p, 1, &texture);
    painter.Stroke(Painter::Samples({{20, 20}}));
    const PF_PixelFloat& centre = painter.raster.At(20, 20);
    ASSERT_GT(centre.alpha, 0.9f);
    EXPECT_NEAR(centre.red, 0.32f, 0.011f) << "the world's column 32 lands on the stamp's centre";
    EXPECT_NEAR(centre.blue, 0.32f, 0.011f);
    Release(world);
}

TEST_F(BrushTextureHost, TheCloneSourceHoldsTheWholeWorld) {
    const AEGP_WorldH world = NewWorld(AEGP_WorldType_32, 50, 20);
    std::unique_ptr<CloneSourceInfo> source;
    CaptureCloneBuffer(source, View(world, AEGP_WorldType_32), {12, 5});
    Release(world);
    ASSERT_EQ(source->texture->Width(), 50);
    ASSERT_EQ(source->texture->Height(), 20);
    EXPECT_FLOAT_EQ(source->texture->At(49, 19).red, 0.49f) << "a copy: the world is gone";
    EXPECT_FLOAT_EQ(source->texture->At(49, 19).blue, 0.19f);
}

}  // namespace
