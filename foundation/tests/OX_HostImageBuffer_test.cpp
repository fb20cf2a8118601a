/*
 * Exercises OX_HostImageBuffer and OX_Mipmap against the headless aehost::AeHost. The buffer can
 * wrap a caller's PF_LayerDef, own a host world, or own a block of host memory, and its 2D and 3D
 * transforms are checked on float buffers. TearDown turns every leak the host still reports into a
 * failure. Buffers declared in a test body are destroyed before TearDown runs, so any world or
 * block they fail to give back shows up there. Ramp makes each source pixel's red and green equal
 * its own x and y, so a read-back pixel names the source pixel it came from.
 */
#include "foundation/OX_HostImageBuffer.h"

#include <gtest/gtest.h>

#include "aehost/AeHost.h"

namespace {

class HostImageBufferTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // This runs after the test body, whose buffers are already destroyed, and before m_host is
        // destroyed.
        for (const std::string& leak : m_host.Leaks()) ADD_FAILURE() << leak;
    }
    // A float buffer whose pixel (x, y) is opaque with red x and green y.
    void Ramp(OX_HostImageBuffer& b) {
        // GetPixel's result is written as a PF_PixelFloat (alpha, red, green, blue), so Ramp is
        // only given AEGP_WorldType_32 buffers.
        for (int y = 0; y < b.Image().height; ++y)
            for (int x = 0; x < b.Image().width; ++x)
                *static_cast<PF_PixelFloat*>(b.GetPixel(x, y)) = {1, float(x), float(y), 0};
    }
    // At reads as float too, so it is used only on 32-bit buffers.
    static const PF_PixelFloat& At(const OX_HostImageBuffer& b, int x, int y) {
        return *static_cast<const PF_PixelFloat*>(b.GetPixel(x, y));
    }
    aehost::AeHost m_host;
};

TEST_F(HostImageBufferTest, WrappedImageAddressesPixelsByRowBytes) {
    std::vector<PF_Pixel> pixels(7 * 3);
    PF_LayerDef image{};
    // The row stride is 7 pixels of 4 bytes (28 bytes) but only 5 pixels are in use. RowPixels is
    // therefore 7, and pixel (0, 1) begins 28 bytes in.
    image.data = pixels.data(), image.rowbytes = 7 * 4, image.width = 5, image.height = 3;
    OX_HostImageBuffer buffer(&image, AEGP_WorldType_8);
    EXPECT_EQ(buffer.PixelSize(), 4);
    EXPECT_EQ(buffer.RowPixels(), 7u);
    EXPECT_EQ(buffer.GetPixel(0, 1), static_cast<void*>(reinterpret_cast<char*>(pixels.data()) + 28));
    // The pixels belong to the vector, so the buffer owns no world.
    EXPECT_FALSE(buffer.OwnsWorld());
}

TEST_F(HostImageBufferTest, OwnedWorldsAndMemoryAreGivenBack) {
    {
        OX_HostImageBuffer world(m_host.Basic(), 6, 4, AEGP_WorldType_32);
        ASSERT_NE(world.Data(), nullptr);
        EXPECT_TRUE(world.OwnsWorld());
        // A host world may pad its rows, so RowPixels exceeds the width of 6.
        EXPECT_GT(world.RowPixels(), 6u) << "the host pads rows";
        EXPECT_EQ(m_host.GetWorlds().OutstandingWorlds(), 1);
        // With the trailing true the buffer takes plain host memory. Its rows are tight: 6 pixels
        // of 8 bytes (PF_Pixel16) give rowbytes 48.
        OX_HostImageBuffer memory(m_host.Basic(), 6, 4, AEGP_WorldType_16, true);
        ASSERT_NE(memory.Data(), nullptr);
        EXPECT_EQ(memory.Image().rowbytes, 6 * 8);
        ASSERT_EQ(m_host.Memory().Outstanding().size(), 1u);
        EXPECT_EQ(m_host.Memory().Outstanding()[0].name, "OX Host image buffer");
        memory.CleanBuffer();
        // CleanBuffer has cleared down to the last pixel, (5, 3).
        EXPECT_EQ(static_cast<PF_Pixel16*>(memory.GetPixel(5, 3))->alpha, 0);
    }
    EXPECT_EQ(m_host.GetWorlds().OutstandingWorlds(), 0);
    EXPECT_EQ(m_host.Memory().OutstandingBlocks(), 0);
    // The next allocation is refused, so this buffer has no data and does not claim the memory.
    m_host.Memory().FailNthAllocation(1);
    OX_HostImageBuffer refused(m_host.Basic(), 6, 4, AEGP_WorldType_8, true);
    EXPECT_EQ(refused.Data(), nullptr);
    EXPECT_FALSE(refused.OwnsMemory());
}

TEST_F(HostImageBufferTest, CompositeCoversTheWholeBufferOrNothing) {
    OX_HostImageBuffer source(m_host.Basic(), 4, 4, AEGP_WorldType_32),
        dest(m_host.Basic(), 4, 4, AEGP_WorldType_32);
    Ramp(source);
    dest.CleanBuffer();
    const PF_FloatMatrix identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // PF_Rect is left, top, right, bottom; left and right are both 2, so the area is empty and the
    // composite reports false without writing.
    const PF_Rect empty{2, 0, 2, 4};
    EXPECT_FALSE(dest.CompositeTransform2D(source, identity, &empty, 1.0f));
    EXPECT_EQ(At(dest, 2, 2).alpha, 0.0f);
    // A null rect means the whole destination. Under the identity matrix, source (3, 3) lands on
    // destination (3, 3), so its red is 3.
    ASSERT_TRUE(dest.CompositeTransform2D(source, identity, nullptr, 1.0f));
    EXPECT_EQ(At(dest, 3, 3).red, 3.0f);
    EXPECT_EQ(At(dest, 0, 0).alpha, 1.0f);
    // The second row is twice the first, so the determinant is 0 and the matrix has no inverse.
    const PF_FloatMatrix singular{{{1, 0, 0}, {2, 0, 0}, {0, 0, 1}}};
    EXPECT_FALSE(dest.CompositeTransform2D(source, singular, nullptr, 1.0f))
        << "a singular matrix is reported";
}

TEST_F(HostImageBufferTest, TransformsRefuseWorldsThatAreNotFloat) {
    OX_HostImageBuffer source(m_host.Basic(), 4, 4, AEGP_WorldType_32),
        dest(m_host.Basic(), 4, 4, AEGP_WorldType_8);
    Ramp(source);
    dest.CleanBuffer();
    const PF_FloatMatrix identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // The destination is 8-bit, so both transforms refuse. The cleared alpha staying 0 shows
    // nothing was written.
    EXPECT_FALSE(dest.CompositeTransform2D(source, identity, nullptr, 1.0f));
    EXPECT_FALSE(dest.RenderTransform3D(source, IdentityMatrix4x4(), nullptr, 1.0f));
    EXPECT_EQ(static_cast<PF_Pixel*>(dest.GetPixel(1, 1))->alpha, 0) << "nothing was written as float";
}

TEST_F(HostImageBufferTest, PlacementAtTheOriginStillMovesTheCentre) {
    OX_HostImageBuffer source(m_host.Basic(), 2, 2, AEGP_WorldType_32),
        dest(m_host.Basic(), 4, 4, AEGP_WorldType_32);
    Ramp(source);
    dest.CleanBuffer();
    // Position (0, 0), unit scale, no turn and opacity 1 place the 2x2 source's centre, not its
    // corner, on the origin. Source pixel (1, 1) therefore lands on (0, 0), and (2, 2) lies past
    // the source's far edge.
    ASSERT_TRUE(dest.CompositeTransform2D(source, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(At(dest, 0, 0).alpha, 1.0f);
    EXPECT_EQ(At(dest, 0, 0).red, 1.0f) << "source pixel (1, 1) lands on the origin";
    EXPECT_EQ(At(dest, 0, 0).green, 1.0f);
    EXPECT_EQ(At(dest, 2, 2).alpha, 0.0f);
}

// A placed composite draws every destination pixel that the scaled (and turned) source reaches, on all
// four sides: the same pixels as a composite over the whole destination.
TEST_F(HostImageBufferTest, PlacedCompositeReachesEveryTouchedPixel) {
    struct Placement {
        float x, y, scaleX, scaleY, angle;
    };
    // The cases cover uneven scales, a 30 degree turn, and a negative scale that mirrors the
    // source.
    const Placement placements[] = {
        {16, 16, 4, 4, 0}, {16, 15, 3, 5, 0}, {17, 16, 4, 2, 30}, {15, 17, -3, 4, 0}};
    for (const Placement& p : placements) {
        SCOPED_TRACE(::testing::Message() << p.scaleX << " x " << p.scaleY << " at " << p.angle);
        OX_HostImageBuffer source(m_host.Basic(), 3, 3, AEGP_WorldType_32);
        Ramp(source);
        OX_HostImageBuffer placed(m_host.Basic(), 32, 32, AEGP_WorldType_32),
            whole(m_host.Basic(), 32, 32, AEGP_WorldType_32);
        placed.CleanBuffer(), whole.CleanBuffer();
        ASSERT_TRUE(placed.CompositeTransform2D(source, p.x, p.y, p.scaleX, p.scaleY, p.angle, 1.0f));
        OX_Matrix3x3 m{};
        // The same placement is built as a matrix for the 3x3 source and composited over the whole
        // destination as the reference.
        Transform_matrix3x3(&m, p.x, p.y, p.scaleX, p.scaleY, p.angle, 3, 3, 1, 1);
        PF_FloatMatrix matrix{};
        OXMatrixToAEMatrix3x3(m, matrix);
        ASSERT_TRUE(whole.CompositeTransform2D(source, matrix, nullptr, 1.0f));
        int touched = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                touched += At(whole, x, y).alpha > 0.0f;
                ASSERT_EQ(At(placed, x, y).alpha, At(whole, x, y).alpha) << x << ", " << y;
                ASSERT_EQ(At(placed, x, y).red, At(whole, x, y).red) << x << ", " << y;
            }
        // More than the source's own 9 pixels must be touched, so the comparison covers an
        // enlarged image and is not a trivial match.
        EXPECT_GT(touched, 9);
    }
}

TEST_F(HostImageBufferTest, Transform3DCopiesNearestAndScalesAlpha) {
    OX_HostImageBuffer source(m_host.Basic(), 2, 2, AEGP_WorldType_32),
        dest(m_host.Basic(), 4, 4, AEGP_WorldType_32);
    Ramp(source);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) *static_cast<PF_PixelFloat*>(dest.GetPixel(x, y)) = {0.25f, 9, 9, 9};
    ASSERT_TRUE(dest.RenderTransform3D(source, IdentityMatrix4x4(), nullptr, 0.5f));
    // The source's alpha of 1 is scaled by the opacity to 0.5, while its red stays 1: the pixel is
    // copied, not blended.
    EXPECT_EQ(At(dest, 1, 1).alpha, 0.5f);
    EXPECT_EQ(At(dest, 1, 1).red, 1.0f);
    EXPECT_EQ(At(dest, 3, 3).alpha, 0.25f) << "outside the source the destination keeps its value";
    EXPECT_EQ(At(dest, 3, 3).red, 9.0f);
    // Without the iterate suite the 3D render reports failure. The suite is restored so the host
    // ends in its usual state.
    m_host.Suites().Withdraw<AEGP_IterateSuite1>();
    EXPECT_FALSE(dest.RenderTransform3D(source, IdentityMatrix4x4(), nullptr, 0.5f));
    m_host.Suites().Restore<AEGP_IterateSuite1>();
}

}  // namespace

#include "foundation/OX_Mipmap.h"

namespace {

TEST(HostMipmap, LevelsLiveInHostMemoryUntilTheMipmapDies) {
    aehost::AeHost host;
    // Every pixel has the same colour, so any level gives red 0.5 at any position.
    std::vector<PF_PixelFloat> pixels(16 * 8, PF_PixelFloat{1, 0.5f, 0.25f, 0});
    const OX_GenericImageBuffer image(pixels.data(), 16, 16, 8, OX_GenericImageBuffer::kFloatBitsPerPixel);
    {
        OX_Mipmap mipmap(image, host.Basic());
        EXPECT_EQ(mipmap.LevelCount(), 3);
        // Each of the 3 levels holds one host block while the mipmap lives.
        EXPECT_EQ(host.Memory().OutstandingBlocks(), 3);
        PF_PixelFloat out{};
        mipmap.Get(4, 4, 0.25f, out);
        EXPECT_FLOAT_EQ(out.red, 0.5f);
    }
    EXPECT_EQ(host.Memory().OutstandingBlocks(), 0);
    EXPECT_TRUE(host.Leaks().empty());
}

}  // namespace
