/*
 * Tests AeHost's world suites: allocation through PF_WorldSuite2 and AEGP_WorldSuite3, the utility
 * copy, and PF_WorldTransformSuite1's transfer_rect and transform_world, each at 8-bit, 16-bit and
 * float depth. Set and Get move a pixel in and out of any of the three depths as floats, and
 * Tolerance gives one step of a depth, so each case is written once and checked at every depth.
 * TearDown expects every world a test made to be disposed by then, and misuse such as an unknown
 * world or a second disposal shows up in the host's Violations list.
 */
#include "aehost/Worlds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ae/AEGP_SuiteHandler.h"
#include "aehost/AeHost.h"

namespace {

class WorldsTest : public ::testing::Test {
  protected:
    // Runs after each test body, including one that failed midway; a world left undisposed shows
    // as a nonzero count here.
    void TearDown() override { EXPECT_EQ(m_host.GetWorlds().OutstandingWorlds(), 0); }
    // The null effect reference and clear flag true ask for a zeroed world; a failure is reported
    // but the returned record is still used.
    PF_EffectWorld NewWorld(PF_PixelFormat format, A_long w, A_long h) {
        PF_EffectWorld world{};
        EXPECT_EQ(m_suites.Get<PF_WorldSuite2>().PF_NewWorld(nullptr, w, h, true, format, &world),
                  PF_Err_NONE);
        return world;
    }
    void Dispose(PF_EffectWorld& world) {
        EXPECT_EQ(m_suites.Get<PF_WorldSuite2>().PF_DisposeWorld(nullptr, &world), 0);
    }

    aehost::AeHost m_host;
    AEGP_SuiteHandler m_suites{m_host.Basic()};
};

// Ordered 8-bit, 16-bit, float; RowsArePaddedAndTheFormatIsKnown pairs it index by index with 4, 8
// and 16 bytes per pixel.
const PF_PixelFormat kFormats[] = {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128};

// A pixel of any depth set from and read as floats (16-bit channels 0..32768).
void Set(PF_EffectWorld& w, PF_PixelFormat f, int x, int y, PF_PixelFloat p) {
    // Rows are reached through rowbytes, which can exceed width times pixel size.
    auto* row = static_cast<unsigned char*>(w.data) + std::ptrdiff_t(w.rowbytes) * y;
    if (f == PF_PixelFormat_ARGB32) {
        // Rounds rather than truncates: 0.5 becomes 128 at 8 bits and 16384 at 16 bits.
        const auto c = [](float v) { return A_u_char(std::lround(v * 255)); };
        reinterpret_cast<PF_Pixel*>(row)[x] = {c(p.alpha), c(p.red), c(p.green), c(p.blue)};
    } else if (f == PF_PixelFormat_ARGB64) {
        const auto c = [](float v) { return A_u_short(std::lround(v * 32768)); };
        reinterpret_cast<PF_Pixel16*>(row)[x] = {c(p.alpha), c(p.red), c(p.green), c(p.blue)};
    } else {
        reinterpret_cast<PF_PixelFloat*>(row)[x] = p;
    }
}
PF_PixelFloat Get(const PF_EffectWorld& w, PF_PixelFormat f, int x, int y) {
    const auto* row = static_cast<const unsigned char*>(w.data) + std::ptrdiff_t(w.rowbytes) * y;
    if (f == PF_PixelFormat_ARGB32) {
        const PF_Pixel p = reinterpret_cast<const PF_Pixel*>(row)[x];
        // 16-bit channels top out at PF_MAX_CHAN16, 32768, not 65535, so Get divides by 32768 to
        // mirror Set.
        return {p.alpha / 255.0f, p.red / 255.0f, p.green / 255.0f, p.blue / 255.0f};
    }
    if (f == PF_PixelFormat_ARGB64) {
        const PF_Pixel16 p = reinterpret_cast<const PF_Pixel16*>(row)[x];
        return {p.alpha / 32768.0f, p.red / 32768.0f, p.green / 32768.0f, p.blue / 32768.0f};
    }
    return reinterpret_cast<const PF_PixelFloat*>(row)[x];
}
float Tolerance(PF_PixelFormat f) {
    // One step of the depth: 1/255 for 8 bits, 1/32768 for 16, and a float's rounding noise
    // otherwise.
    return f == PF_PixelFormat_ARGB32 ? 1.0f / 255 : f == PF_PixelFormat_ARGB64 ? 1.0f / 32768 : 1e-6f;
}

TEST_F(WorldsTest, RowsArePaddedAndTheFormatIsKnown) {
    const int pixelBytes[] = {4, 8, 16};
    for (int k = 0; k < 3; ++k) {
        PF_EffectWorld world = NewWorld(kFormats[k], 5, 3);
        // Only 5 pixels wide, so strictly more than 5 pixels' bytes means each row carries
        // padding, and whole pixels of it.
        EXPECT_GT(world.rowbytes, 5 * pixelBytes[k]);
        EXPECT_EQ(world.rowbytes % pixelBytes[k], 0);
        PF_PixelFormat format = 0;
        EXPECT_EQ(m_suites.Get<PF_WorldSuite2>().PF_GetPixelFormat(&world, &format), PF_Err_NONE);
        EXPECT_EQ(format, kFormats[k]);
        Dispose(world);
    }
    // A zero record the suite never made: asking its format fails and the host logs exactly one
    // violation.
    PF_EffectWorld stranger{};
    PF_PixelFormat format = 0;
    EXPECT_NE(m_suites.Get<PF_WorldSuite2>().PF_GetPixelFormat(&stranger, &format), PF_Err_NONE);
    EXPECT_EQ(m_host.GetWorlds().Violations().size(), 1u);
}

TEST_F(WorldsTest, AegpWorldsFillOutRecordsAndAreCounted) {
    const AEGP_WorldSuite3& suite = m_suites.Get<AEGP_WorldSuite3>();
    AEGP_WorldH world = nullptr;
    // A 7 × 2 float world, whose filled-out record reads as ARGB128 pixels.
    ASSERT_EQ(suite.AEGP_New(0, AEGP_WorldType_32, 7, 2, &world), PF_Err_NONE);
    PF_EffectWorld def{};
    ASSERT_EQ(suite.AEGP_FillOutPFEffectWorld(world, &def), PF_Err_NONE);
    EXPECT_EQ(def.width, 7);
    // (6, 1) is the last pixel of the 7 × 2 world.
    EXPECT_EQ(Get(def, PF_PixelFormat_ARGB128, 6, 1).alpha, 0.0f) << "AEGP worlds start cleared";
    PF_PixelFloat* base = nullptr;
    EXPECT_EQ(suite.AEGP_GetBaseAddr32(world, &base), PF_Err_NONE);
    EXPECT_EQ(base, def.data);
    PF_Pixel* wrongDepth = nullptr;
    // The 8-bit accessor is refused on a float world.
    EXPECT_NE(suite.AEGP_GetBaseAddr8(world, &wrongDepth), PF_Err_NONE);
    EXPECT_EQ(m_host.GetWorlds().OutstandingWorlds(), 1);
    EXPECT_EQ(suite.AEGP_Dispose(world), PF_Err_NONE);
    // After the two refused calls the host's Violations list holds a single entry.
    EXPECT_NE(suite.AEGP_Dispose(world), PF_Err_NONE) << "twice";
    EXPECT_EQ(m_host.GetWorlds().Violations().size(), 1u);
}

TEST_F(WorldsTest, CopyScalesWithTheNearestPixelAtEveryDepth) {
    for (PF_PixelFormat f : kFormats) {
        PF_EffectWorld small = NewWorld(f, 4, 4), large = NewWorld(f, 8, 8), back = NewWorld(f, 4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) Set(small, f, x, y, {1, x / 4.0f, y / 4.0f, 0.5f});
        // Null rectangles scale the whole 4 × 4 into the whole 8 × 8; large (5, 3) is expected to
        // show small (2, 1).
        ASSERT_EQ(m_host.Utils()->copy(nullptr, &small, &large, nullptr, nullptr), PF_Err_NONE);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) EXPECT_EQ(Get(large, f, x, y).red, Get(small, f, x / 2, y / 2).red);
        // Each back pixel (x, y) comes from large (2x, 2y) or its neighbour, which both hold small
        // (x, y), so green matches whichever the nearest pick chooses.
        ASSERT_EQ(m_host.Utils()->copy(nullptr, &large, &back, nullptr, nullptr), PF_Err_NONE);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(Get(back, f, x, y).green, Get(small, f, x, y).green);
        // Right 5 and bottom 5 go past the 4 × 4 source, so the copy is refused.
        PF_Rect outside{2, 2, 5, 5};
        EXPECT_NE(m_host.Utils()->copy(nullptr, &small, &back, &outside, nullptr), PF_Err_NONE);
        Dispose(small), Dispose(large), Dispose(back);
    }
    PF_EffectWorld a = NewWorld(PF_PixelFormat_ARGB32, 2, 2), b = NewWorld(PF_PixelFormat_ARGB128, 2, 2);
    // Source and destination of different depths are refused.
    EXPECT_NE(m_host.Utils()->copy(nullptr, &a, &b, nullptr, nullptr), PF_Err_NONE) << "two depths";
    Dispose(a), Dispose(b);
}

// Colours are straight PF_PixelFloat values in alpha, red, green, blue order, matching
// PF_MF_Alpha_STRAIGHT in the test that uses them.
struct TransferCase {
    const char* name;
    PF_TransferMode mode;
    PF_PixelFloat src, dst;
    float opacity;
    PF_PixelFloat expected;
};

const TransferCase kTransfers[] = {
    {"in front, opaque", PF_Xfer_IN_FRONT, {1, 1, 0, 0}, {1, 0, 0, 1}, 1, {1, 1, 0, 0}},
    {"in front, half over opaque", PF_Xfer_IN_FRONT, {0.5f, 1, 0, 0}, {1, 0, 0, 1}, 1, {1, 0.5f, 0, 0.5f}},
    {"in front at opacity 0.5 over transparent",
     PF_Xfer_IN_FRONT,
     {1, 0, 1, 0},
     {0, 0, 0, 0},
     0.5f,
     {0.5f, 0, 1, 0}},
    {"multiply not alpha removes under opaque",
     PF_Xfer_MULTIPLY_NOT_ALPHA,
     {1, 1, 1, 1},
     {0.8f, 0.2f, 0.4f, 0.6f},
     1,
     {0, 0.2f, 0.4f, 0.6f}},
    {"multiply not alpha at half",
     PF_Xfer_MULTIPLY_NOT_ALPHA,
     {0.5f, 1, 1, 1},
     {1, 0.2f, 0.4f, 0.6f},
     1,
     {0.5f, 0.2f, 0.4f, 0.6f}},
    {"alpha add sums alphas and mixes colours",
     PF_Xfer_ALPHA_ADD,
     {0.25f, 1, 0, 0},
     {0.25f, 0, 0, 1},
     1,
     {0.5f, 0.5f, 0, 0.5f}},
    {"alpha add caps at 1", PF_Xfer_ALPHA_ADD, {0.75f, 1, 0, 0}, {0.75f, 0, 0, 1}, 1, {1, 0.5f, 0, 0.5f}},
};

TEST_F(WorldsTest, TransferModesAtEveryDepth) {
    const PF_WorldTransformSuite1& transform = m_suites.Get<PF_WorldTransformSuite1>();
    for (PF_PixelFormat f : kFormats) {
        for (const TransferCase& c : kTransfers) {
            SCOPED_TRACE(c.name);
            PF_EffectWorld src = NewWorld(f, 1, 1), dst = NewWorld(f, 1, 1);
            Set(src, f, 0, 0, c.src), Set(dst, f, 0, 0, c.dst);
            // The field of the other depth holds nonsense: only the world's own field may count.
            const A_u_char eight = A_u_char(c.opacity * 255);
            // 0.5 gives 16384 at 16 bits; at 8 bits 127.5 truncates to 127.
            const A_u_short deep = A_u_short(c.opacity * PF_MAX_CHAN16);
            // PF_CompositeMode's fields are xfer, rand_seed, opacity, rgb_only, opacity16.
            PF_CompositeMode mode{c.mode, 0, f == PF_PixelFormat_ARGB32 ? eight : A_u_char(3), 0,
                                  f == PF_PixelFormat_ARGB32 ? A_u_short(9) : deep};
            ASSERT_EQ(transform.transfer_rect(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME,
                                              nullptr, &src, &mode, nullptr, 0, 0, &dst),
                      PF_Err_NONE);
            const PF_PixelFloat got = Get(dst, f, 0, 0);
            // The extra 0.003 covers 0.5 − 127/255, about 0.002.
            const float tol = 2 * Tolerance(f) + 0.003f * (c.opacity != 1);  // 127/255 stands for one half
            EXPECT_NEAR(got.alpha, c.expected.alpha, tol);
            // A fully clear result has no meaningful straight colour, so only alpha is checked
            // then; green is never checked.
            if (c.expected.alpha != 0) {
                EXPECT_NEAR(got.red, c.expected.red, tol);
                EXPECT_NEAR(got.blue, c.expected.blue, tol);
            }
            Dispose(src), Dispose(dst);
        }
    }
}

TEST_F(WorldsTest, TransferIsCutToTheDestination) {
    const PF_PixelFormat f = PF_PixelFormat_ARGB128;
    PF_EffectWorld src = NewWorld(f, 4, 4), dst = NewWorld(f, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) Set(src, f, x, y, {1, float(x), float(y), 0});
    PF_CompositeMode mode{PF_Xfer_IN_FRONT, 0, 255, 0, PF_MAX_CHAN16};
    // Offset (−1, 2) puts source (x, y) at destination (x − 1, y + 2): destination columns 0..2
    // come from source columns 1..3, and rows 2..3 from source rows 0..1.
    ASSERT_EQ(m_suites.Get<PF_WorldTransformSuite1>().transfer_rect(
                  nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, nullptr, &src, &mode, nullptr,
                  -1, 2, &dst),
              PF_Err_NONE);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const PF_PixelFloat p = Get(dst, f, x, y);
            // Rows 0..1 and column 3 receive no source pixel and stay as cleared.
            if (y < 2 || x > 2) {
                EXPECT_EQ(p.alpha, 0.0f) << x << "," << y;
            } else {
                EXPECT_EQ(p.red, float(x + 1));
                EXPECT_EQ(p.green, float(y - 2));
            }
        }
    Dispose(src), Dispose(dst);
}

}  // namespace

// A quarter turn about the centre of a 4x4 world, given source to destination: at low quality each pixel
// lands whole where the turn puts it, at every depth, and only inside the destination rectangle; at high
// quality a half-pixel shift mixes neighbours by their alpha (a clear neighbour lends no colour).
TEST_F(WorldsTest, TransformWorldTurnsThroughTheMatrix) {
    const PF_WorldTransformSuite1& transform = m_suites.Get<PF_WorldTransformSuite1>();
    // (x, y) -> (4 - y, x): row vectors, translation in row 2.
    const PF_FloatMatrix turn{{{0, 1, 0}, {-1, 0, 0}, {4, 0, 1}}};
    // Copy at full opacity, so destination pixels are replaced, not blended.
    PF_CompositeMode copy{PF_Xfer_COPY, 1, 255, 0, PF_MAX_CHAN16};
    for (PF_PixelFormat f : kFormats) {
        PF_EffectWorld src = NewWorld(f, 4, 4), dst = NewWorld(f, 4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) Set(src, f, x, y, {1, x / 4.0f, y / 4.0f, 0});
        // A marker in row 3, which the rectangle {0, 0, 4, 3} leaves out since its bottom is 3.
        Set(dst, f, 0, 3, {1, 1, 1, 1});
        const PF_Rect upperThree{0, 0, 4, 3};
        ASSERT_EQ(transform.transform_world(nullptr, PF_Quality_LO, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME,
                                            &src, &copy, nullptr, &turn, 1, true, &upperThree, &dst),
                  PF_Err_NONE);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // Destination (x, y) shows source (y, 3 - x).
                const PF_PixelFloat p = Get(dst, f, x, y);
                EXPECT_NEAR(p.red, y / 4.0f, Tolerance(f)) << x << "," << y;
                EXPECT_NEAR(p.green, (3 - x) / 4.0f, Tolerance(f)) << x << "," << y;
            }
        EXPECT_NEAR(Get(dst, f, 0, 3).blue, 1.0f, Tolerance(f)) << "outside the rectangle: untouched";
        Dispose(src), Dispose(dst);
    }
    const PF_PixelFormat f = PF_PixelFormat_ARGB128;
    PF_EffectWorld src = NewWorld(f, 2, 1), dst = NewWorld(f, 2, 1);
    Set(src, f, 0, 0, {1, 1, 0, 0});  // pixel 1 stays clear (and black)
    // Moves x half a pixel right: destination pixel 1's centre 1.5 maps back to source 1.0,
    // halfway between pixels 0 and 1.
    const PF_FloatMatrix halfRight{{{1, 0, 0}, {0, 1, 0}, {0.5, 0, 1}}};
    ASSERT_EQ(transform.transform_world(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, &src,
                                        &copy, nullptr, &halfRight, 1, true, nullptr, &dst),
              PF_Err_NONE);
    // Alpha mixes 1 and 0 equally; red stays 1 because colour is weighted by alpha and pixel 1's
    // alpha is 0.
    EXPECT_NEAR(Get(dst, f, 1, 0).alpha, 0.5f, 1e-6);
    EXPECT_NEAR(Get(dst, f, 1, 0).red, 1.0f, 1e-6) << "straight colour: the clear pixel lends none";
    // Rows (1, 0) and (2, 0) are parallel, so the determinant is 0 and the matrix cannot be
    // inverted.
    const PF_FloatMatrix flat{{{1, 0, 0}, {2, 0, 0}, {0, 0, 1}}};
    EXPECT_EQ(transform.transform_world(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, &src,
                                        &copy, nullptr, &flat, 1, true, nullptr, &dst),
              PF_Err_BAD_CALLBACK_PARAM)
        << "a singular matrix";
    Dispose(src), Dispose(dst);
}
