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

// A texture of the host lives in a 32-bit float world made through the world suite: cleared, its rows
// padded as the host pads them, given back when the texture goes or is disposed.
TEST_F(BrushTextureHost, AHostTextureIsAFloatWorldGivenBackWhenItGoes) {
    aehost::Worlds& worlds = m_host.GetWorlds();
    const long before = worlds.OutstandingWorlds();
    {
        TextureInfo texture(TextureMemory::Host(m_host.Basic()), 6, 5);
        ASSERT_EQ(worlds.OutstandingWorlds(), before + 1);
        ASSERT_NE(texture.World(), nullptr);
        EXPECT_TRUE(texture.OwnsWorld());
        const PF_EffectWorld* record = worlds.RecordOf(texture.World());
        ASSERT_NE(record, nullptr) << "a world of the host";
        EXPECT_EQ(record->data, texture.EffectWorld().data);
        EXPECT_EQ(texture.RowPixels(), record->rowbytes / A_long(sizeof(PF_PixelFloat)));
        EXPECT_GT(texture.RowPixels(), texture.Width()) << "the host pads its rows";
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) ASSERT_EQ(texture.At(x, y).alpha, 0.0f) << "cleared";
        texture.Create(3, 3);
        EXPECT_EQ(worlds.OutstandingWorlds(), before + 1) << "the old world went first";
        texture.Dispose();
        EXPECT_EQ(worlds.OutstandingWorlds(), before);
        EXPECT_TRUE(texture.Empty());
        EXPECT_EQ(texture.World(), nullptr);
        texture.Create(2, 2);
    }
    EXPECT_EQ(worlds.OutstandingWorlds(), before) << "the texture's world went with it";
}

// Without a suite, or with a world the host refuses, a texture stays empty and says why.
TEST_F(BrushTextureHost, ATextureTheHostCannotGiveAWorldStaysEmpty) {
    TextureInfo orphan(TextureMemory::Host(nullptr));
    EXPECT_EQ(orphan.Create(4, 4), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(orphan.Empty());
    EXPECT_EQ(orphan.World(), nullptr);

    m_host.GetWorlds().FailNthPluginWorld(1);
    TextureInfo refused(TextureMemory::Host(m_host.Basic()));
    EXPECT_EQ(refused.Create(4, 4), PF_Err_OUT_OF_MEMORY);
    EXPECT_TRUE(refused.Empty());
    EXPECT_EQ(refused.Create(4, 4), PF_Err_NONE) << "the next one is given";
    EXPECT_EQ(refused.Width(), 4);
}

// A turned tip is drawn through a second world of the same host, which goes when the tip is done; the
// stamp of a texture brush held in padded rows takes the tip's rows, not its padding.
TEST_F(BrushTextureHost, TipsAndStampsOnHostWorldsReadRowsAndGiveBackTheirScratch) {
    aehost::Worlds& worlds = m_host.GetWorlds();
    const TextureMemory host = TextureMemory::Host(m_host.Basic());
    const long before = worlds.OutstandingWorlds(), asked = worlds.PluginWorldsAsked();
    TextureInfo tip(host);
    BrushTextureRequest request;
    request.shape = {8, 8, 1};
    request.angle = 30;
    CreateBrushTexture(request, tip);
    EXPECT_EQ(worlds.PluginWorldsAsked() - asked, 2) << "the tip and its upright scratch";
    EXPECT_EQ(worlds.OutstandingWorlds(), before + 1) << "only the tip is kept";
    EXPECT_EQ(tip.At(8, 8).alpha, 1.0f);

    TextureInfo brush(host, 5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) brush.At(x, y) = {1, x / 10.0f, 0, y / 10.0f};
    TavrinRenderBrushInfo maker(host);
    TavrinRenderBrushInfo::Request stampRequest;
    stampRequest.texture = &brush;
    stampRequest.size = 2.5f;
    stampRequest.hardness = 1;
    const TextureInfo& stamp = maker.CreateBrush(stampRequest);
    ASSERT_NE(stamp.World(), nullptr) << "the stamp is a host world too";
    EXPECT_FLOAT_EQ(stamp.At(2, 4).blue, 0.4f) << "row 4 of the tip, not row 3's padding";
    EXPECT_FLOAT_EQ(stamp.At(3, 1).red, 0.3f);
}

}  // namespace
