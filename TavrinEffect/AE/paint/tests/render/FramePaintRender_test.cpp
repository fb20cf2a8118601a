#include "FramePaintRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FramePaintGridSetup.h"
#include "PixelIO.h"
#include "ae/AE_Effect.h"
#include "foundation/OX_Multithread.h"

namespace tavrin {
namespace {

struct Flags {
    bool paintShown = true, fillShown = true, fillUnmatted = false, overInput = true;
};

// A small world of one depth with its rows padded beyond the width, and the grids of one render.
struct Scene {
    int width, height, depth, padding;
    std::vector<unsigned char> bytes;
    std::vector<TavrinFrameSampleData> paint;
    std::vector<TavrinFillSampleData> fill;
    FramePaintGridInfo grid;
    OXLD_CrossMemHandler memory;

    Scene(int w, int h, int d, int pad = 0) : width(w), height(h), depth(d), padding(pad) {
        bytes.assign(size_t(RowBytes()) * h, 0);
    }
    int PixelBytes() const { return depth == 1 ? 4 : depth == 2 ? 8 : 16; }
    int RowBytes() const { return (width + padding) * PixelBytes(); }
    unsigned char* At(int x, int y) {
        return bytes.data() + size_t(RowBytes()) * y + size_t(x) * PixelBytes();
    }
    PF_PixelFloat& Float(int x, int y) { return *reinterpret_cast<PF_PixelFloat*>(At(x, y)); }
    PF_Pixel& Byte(int x, int y) { return *reinterpret_cast<PF_Pixel*>(At(x, y)); }

    // Builds both grids at full resolution (layer w * step) and runs both passes.
    int Render(const Flags& f, const RowPassDriver& driver, int chunks, int step = 1,
               const std::atomic<bool>* abort = nullptr) {
        const int layerW = width * step, layerH = height * step;
        EXPECT_EQ(
            FramePaintSetupDataForRender({layerW, layerH, nullptr}, grid, layerW, layerH, 0, 0, step, step),
            0);
        grid.framePaintSamples = paint;
        grid.fillSamples = fill;
        EXPECT_EQ(FramePaintSetupGrid(memory, grid, driver, chunks), 0);
        EXPECT_EQ(FrameFillSetupGrid(memory, grid, driver, chunks), 0);
        FramePaintPass pass;
        pass.target = {bytes.data(), RowBytes(), width, height, 0, 0, depth};
        pass.grid = &grid;
        pass.paintShown = f.paintShown, pass.fillShown = f.fillShown, pass.fillUnmatted = f.fillUnmatted;
        pass.compositeOverInput = f.overInput;
        int err = RenderFramePaintPasses(pass, driver, chunks);
        if (abort != nullptr)
            err = RenderFramePaint({pass.target, &grid, true, true, false, true, abort}, 0, 1);
        FramePaintSetdownGrid(memory, grid);
        FrameFillSetdownGrid(memory, grid);
        return err;
    }
};

RowPassDriver Serial() {
    return [](int count, const RowPassFunction& item) { return SerialRows(count, item); };
}

TavrinFrameSampleData Paint(int x, int y, PF_PixelFloat c, float paint, float keep, float restore) {
    return {c.red, c.green, c.blue, c.alpha, int16_t(x), int16_t(y), 1.0f, 0, keep, paint, restore};
}
TavrinFillSampleData Fill(int x, int y, PF_PixelFloat c, float weight) {
    TavrinFillSampleData s;
    s.x = int16_t(x), s.y = int16_t(y), s.weight = weight;
    s.red = c.red, s.green = c.green, s.blue = c.blue, s.alpha = c.alpha;
    return s;
}

constexpr PF_PixelFloat kRed{1, 1, 0, 0}, kGreen{1, 0, 1, 0}, kBlue{1, 0, 0, 1}, kBlack{1, 0, 0, 0};

struct PixelCase {
    const char* name;
    Flags flags;
    std::optional<TavrinFrameSampleData> paint;  // at (1, 2)
    std::optional<TavrinFillSampleData> fill;    // at (1, 2)
    PF_PixelFloat before;
    PF_PixelFloat floatResult;
    PF_Pixel byteResult;  // from `before` quantized to 8 bits
};

// One case per row: name, flags, paint sample, fill sample, pixel before, float result, 8-bit result.
// clang-format off
const PixelCase kPixelRule[] = {
    {"paint replaces", {}, Paint(1, 2, kRed, 1, 0, 0), {}, kBlue, kRed, {255, 255, 0, 0}},
    // 0.5 of red over 0.5 of blue: 8-bit 0.5 truncates to 127.
    {"half paint keeps half", {}, Paint(1, 2, kRed, 0.5f, 0.5f, 0), {}, kBlue, {1, 0.5f, 0, 0.5f}, {255, 127, 0, 127}},
    {"no weights make the pixel transparent, colour kept", {}, Paint(1, 2, kRed, 0, 0, 0), {},
     {1, 0.2f, 0.4f, 0.6f}, {0, 0.2f, 0.4f, 0.6f}, {0, 51, 102, 153}},
    {"hidden paint doubles keep and drops restore", {false, true, false, true}, Paint(1, 2, kRed, 0.5f, 0.25f, 0.5f),
     {}, {0.8f, 0.2f, 0.4f, 0.6f}, {0.4f, 0.2f, 0.4f, 0.6f}, {102, 51, 102, 153}},
    {"restore shows the layer", {}, Paint(1, 2, kRed, 0, 0, 1), {}, {0.5f, 0.2f, 0.4f, 0.6f},
     {0.5f, 0.2f, 0.4f, 0.6f}, {128, 51, 102, 153}},
    {"keep without composite over input leaves the pixel", {true, true, false, false}, Paint(1, 2, kRed, 0, 1, 0), {},
     kBlue, kBlue, {255, 0, 0, 255}},
    {"fill under paint is composited in the paint pass", {}, Paint(1, 2, kRed, 0.25f, 0.75f, 0),
     Fill(1, 2, kGreen, 1), kBlack, {1.1875f, 0.25f / 1.1875f, 0.75f / 1.1875f, 0}, {255, 53, 161, 0}},
    // Paint and restore pass full weight (E + F = 1.5): the fill's share is 0, never a negative one.
    {"fill under paint beyond full weight adds nothing", {}, Paint(1, 2, kRed, 1, 0, 0.5f),
     Fill(1, 2, kGreen, 1), kBlue, {1.5f, 1 / 1.5f, 0, 0.5f / 1.5f}, {255, 170, 0, 85}},
    {"unmatted fill of weight 0 adds nothing", {true, true, true, true}, Paint(1, 2, kRed, 0.5f, 0.5f, 0),
     Fill(1, 2, kGreen, 0), kBlue, {1, 0.5f, 0, 0.5f}, {255, 127, 0, 127}},
    {"unmatted fill replaces the kept layer", {true, true, true, true}, Paint(1, 2, kRed, 0.5f, 0.5f, 0),
     Fill(1, 2, kGreen, 0.5f), kBlue, {1, 0.5f, 0.5f, 0}, {255, 127, 127, 0}},
    {"opaque fill over anything", {}, {}, Fill(1, 2, {1, 0.2f, 0.4f, 0.6f}, 1), {0.5f, 0.9f, 0.9f, 0.9f},
     {1, 0.2f, 0.4f, 0.6f}, {255, 51, 102, 153}},
    {"quarter fill over transparent", {}, {}, Fill(1, 2, {0.25f, 0.2f, 0.4f, 0.6f}, 1), {0, 0, 0, 0},
     {0.25f, 0.2f, 0.4f, 0.6f}, {63, 51, 102, 153}},
    {"half fill over opaque", {}, {}, Fill(1, 2, {0.5f, 1, 0, 0}, 1), kBlue, {1, 0.5f, 0, 0.5f}, {255, 127, 0, 127}},
    {"fill weight scales alpha", {}, {}, Fill(1, 2, kRed, 0.5f), {0, 0, 0, 0}, {0.5f, 1, 0, 0}, {127, 255, 0, 0}},
    {"unmatted fill ignores its weight", {true, true, true, true}, {}, Fill(1, 2, kRed, 0.5f), {0, 0, 0, 0}, kRed,
     {255, 255, 0, 0}},
    {"fill of weight 0 is skipped", {}, {}, Fill(1, 2, kRed, 0), kBlue, kBlue, {255, 0, 0, 255}},
};
// clang-format on

PF_Pixel Quantize(const PF_PixelFloat& p) {
    const auto c = [](float v) { return A_u_char(v * 255.0f + 0.5f); };
    return {c(p.alpha), c(p.red), c(p.green), c(p.blue)};
}

TEST(FramePaintRender, PixelRuleInFloat) {
    for (const PixelCase& c : kPixelRule) {
        SCOPED_TRACE(c.name);
        Scene scene(4, 4, 3, 1);
        if (c.paint) scene.paint.push_back(*c.paint);
        if (c.fill) scene.fill.push_back(*c.fill);
        scene.Float(1, 2) = c.before;
        ASSERT_EQ(scene.Render(c.flags, Serial(), 1), 0);
        const PF_PixelFloat& got = scene.Float(1, 2);
        EXPECT_NEAR(got.alpha, c.floatResult.alpha, 1e-6f);
        EXPECT_NEAR(got.red, c.floatResult.red, 1e-6f);
        EXPECT_NEAR(got.green, c.floatResult.green, 1e-6f);
        EXPECT_NEAR(got.blue, c.floatResult.blue, 1e-6f);
        EXPECT_EQ(scene.Float(2, 2).alpha, 0.0f) << "a neighbour was written";
    }
}

TEST(FramePaintRender, PixelRuleIn8Bits) {
    for (const PixelCase& c : kPixelRule) {
        SCOPED_TRACE(c.name);
        Scene scene(4, 4, 1, 3);
        if (c.paint) scene.paint.push_back(*c.paint);
        if (c.fill) scene.fill.push_back(*c.fill);
        scene.Byte(1, 2) = Quantize(c.before);
        ASSERT_EQ(scene.Render(c.flags, Serial(), 1), 0);
        const PF_Pixel& got = scene.Byte(1, 2);
        EXPECT_EQ(got.alpha, c.byteResult.alpha);
        EXPECT_EQ(got.red, c.byteResult.red);
        EXPECT_EQ(got.green, c.byteResult.green);
        EXPECT_EQ(got.blue, c.byteResult.blue);
    }
}

// A NaN in a sample read from a file: every depth stores 0 for the channel (an integer conversion of NaN
// is undefined), the other channels as usual.
TEST(FramePaintRender, NaNSampleChannelsRenderAsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int depth : {1, 2, 3}) {
        SCOPED_TRACE(depth);
        Scene scene(4, 4, depth);
        scene.paint.push_back(Paint(1, 2, {1, nan, 0.5f, 0}, 1, 0, 0));
        scene.paint.push_back(Paint(2, 2, {nan, 1, 0.5f, 0}, 1, 0, 0));
        scene.fill.push_back(Fill(3, 2, {1, 0.25f, nan, 0.5f}, 1));
        ASSERT_EQ(scene.Render({}, Serial(), 1), 0);
        const int full = depth == 1 ? 255 : 32768;
        const auto channels = [&](int x) -> std::array<double, 4> {
            if (depth == 3) {
                const PF_PixelFloat& p = scene.Float(x, 2);
                return {p.alpha, p.red, p.green, p.blue};
            }
            if (depth == 2) {
                const auto& p = *reinterpret_cast<PF_Pixel16*>(scene.At(x, 2));
                return {double(p.alpha) / full, double(p.red) / full, double(p.green) / full,
                        double(p.blue) / full};
            }
            const PF_Pixel& p = scene.Byte(x, 2);
            return {p.alpha / 255.0, p.red / 255.0, p.green / 255.0, p.blue / 255.0};
        };
        EXPECT_EQ(channels(1), (std::array<double, 4>{1, 0, double(int(0.5f * full)) / full, 0}));
        const std::array<double, 4> alphaNaN = channels(2);
        EXPECT_EQ(alphaNaN[0], 0.0);
        const std::array<double, 4> fillNaN = channels(3);
        EXPECT_EQ(fillNaN[1], double(int(0.25f * full)) / full);
        EXPECT_EQ(fillNaN[2], 0.0);
    }
}

TEST(FramePaintRender, EightBitValuesSurviveTheFloatRoundTrip) {
    for (int v = 0; v < 256; ++v) {
        Scene scene(1, 1, 1);
        scene.Byte(0, 0) = {255, A_u_char(v), A_u_char(v), A_u_char(v)};
        scene.paint.push_back(Paint(0, 0, kRed, 0, 0, 1));  // restore: O shown as it is
        ASSERT_EQ(scene.Render({}, Serial(), 1), 0);
        ASSERT_EQ(scene.Byte(0, 0).red, v);
    }
}

// Fill at 0.5 over transparent is not idempotent: a pixel drawn twice ends at 0.75.
TEST(FramePaintRender, EveryChunkingDrawsEachSampleOnce) {
    constexpr int n = 8;
    for (int m : {0, 1, n - 1, n, n + 1, 10 * n + 3}) {
        Scene scene(16, 16, 3);
        for (int k = 0; k < m; ++k) scene.fill.push_back(Fill(k % 16, k / 16, {0.5f, 1, 1, 1}, 1));
        FramePaintGridInfo grid;
        ASSERT_EQ(FramePaintSetupDataForRender({16, 16, nullptr}, grid, 16, 16, 0, 0, 1, 1), 0);
        grid.fillSamples = scene.fill;  // no fill grid: the chunks alone decide who draws
        const FramePaintPass pass{{scene.bytes.data(), scene.RowBytes(), 16, 16, 0, 0, 3}, &grid};
        for (int i = 0; i < n; ++i) ASSERT_EQ(RenderFrameFill(pass, i, n), 0);
        for (int k = 0; k < 256; ++k)
            ASSERT_EQ(scene.Float(k % 16, k / 16).alpha, k < m ? 0.5f : 0.0f) << "m " << m << " sample " << k;
    }
}

TEST(FramePaintRender, DownSampleDrawsOnlyWholeQuotients) {
    for (int step : {2, 3}) {
        SCOPED_TRACE(step);
        const int outW = 12 / step;
        Scene scene(outW, outW, 3);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                scene.paint.push_back(Paint(x, y, {1, x / 16.0f, y / 16.0f, 0}, 1, 0, 0));
        ASSERT_EQ(scene.Render({}, Serial(), 3, step), 0);
        for (int py = 0; py < outW; ++py)
            for (int px = 0; px < outW; ++px) {
                EXPECT_EQ(scene.Float(px, py).red, px * step / 16.0f);
                EXPECT_EQ(scene.Float(px, py).green, py * step / 16.0f);
            }
    }
}

TEST(FramePaintRender, AbortStopsTheChunkWith517) {
    Scene scene(4, 4, 3);
    scene.paint.push_back(Paint(0, 0, kRed, 1, 0, 0));
    std::atomic<bool> abort{true};
    EXPECT_EQ(scene.Render({}, Serial(), 1, 1, &abort), PF_Interrupt_CANCEL);
}

// A dense frame with duplicate pixels (as a hostile file may hold), fill under part of it, at every depth:
// the bytes must not depend on the thread count or the row padding.
std::vector<unsigned char> RenderDense(int depth, int workers, int padding) {
    Scene scene(40, 30, depth, padding);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            std::memset(scene.At(x, y), 0x40 + (x * 7 + y) % 64, size_t(scene.PixelBytes()));
            if (depth == 3) scene.Float(x, y) = {0.5f + x / 80.0f, y / 30.0f, 0.3f, 0.7f};
            if ((x + y) % 3 != 0)
                scene.paint.push_back(Paint(x, y, {0.9f, x / 40.0f, 0.5f, y / 30.0f}, 0.6f, 0.3f, 0.1f));
            if ((x * y) % 5 != 1) scene.fill.push_back(Fill(x, y, {0.8f, 0.1f, y / 30.0f, 0.9f}, 0.7f));
        }
    for (int k = 0; k < 200; ++k) scene.paint.push_back(Paint(k % 40, k % 30, kGreen, 0.5f, 0.5f, 0));
    OX_Multithread pool(true, true, workers);
    EXPECT_EQ(scene.Render({}, ParallelRowsDriver(pool), workers), 0);
    std::vector<unsigned char> compact;
    for (int y = 0; y < 30; ++y)
        compact.insert(compact.end(), scene.At(0, y), scene.At(0, y) + 40 * scene.PixelBytes());
    return compact;
}

TEST(FramePaintRender, SameBytesForAnyThreadCountAndRowPadding) {
    for (int depth : {1, 2, 3}) {
        const std::vector<unsigned char> reference = RenderDense(depth, 1, 0);
        for (int workers : {2, 7, 64})
            for (int padding : {0, 5})
                EXPECT_EQ(RenderDense(depth, workers, padding), reference) << depth << " " << workers;
    }
}

// The batched kernel against the one-pixel kernel over random samples, pixels and fills (weights past 1,
// negative and zero ones included), for every flag combination and depth: the same bytes.
TEST(FramePaintRender, BatchedKernelMatchesThePlainOne) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-0.25f, 1.25f);
    const auto weight = [&] { return random() % 4 == 0 ? 0.0f : value(random); };
    for (int depth : {1, 2, 3})
        for (int flags = 0; flags < 16; ++flags) {
            SCOPED_TRACE(::testing::Message() << "depth " << depth << " flags " << flags);
            const Flags f{(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0};
            std::array<Scene, 2> scenes{Scene(23, 9, depth, 2), Scene(23, 9, depth, 2)};
            std::uniform_int_distribution<int> byte(0, 255);
            for (size_t b = 0; b < scenes[0].bytes.size(); ++b) scenes[0].bytes[b] = uint8_t(byte(random));
            if (depth == 3)
                for (int y = 0; y < 9; ++y)
                    for (int x = 0; x < 23; ++x)
                        scenes[0].Float(x, y) = {value(random), value(random), value(random), value(random)};
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 23; ++x) {
                    if (random() % 5 != 0)
                        scenes[0].paint.push_back(
                            Paint(x, y, {value(random), value(random), value(random), value(random)},
                                  weight(), weight(), weight()));
                    if (random() % 3 != 0)
                        scenes[0].fill.push_back(Fill(
                            x, y, {value(random), value(random), value(random), value(random)}, weight()));
                }
            scenes[1].bytes = scenes[0].bytes;
            scenes[1].paint = scenes[0].paint, scenes[1].fill = scenes[0].fill;
            std::array<std::vector<unsigned char>, 2> out;
            for (int k = 0; k < 2; ++k) {
                Scene& scene = scenes[size_t(k)];
                FramePaintSetupDataForRender({23, 9, nullptr}, scene.grid, 23, 9, 0, 0, 1, 1);
                scene.grid.framePaintSamples = scene.paint, scene.grid.fillSamples = scene.fill;
                ASSERT_EQ(FrameFillSetupGrid(scene.memory, scene.grid, Serial(), 1), 0);
                FramePaintPass pass;
                pass.target = {scene.bytes.data(), scene.RowBytes(), 23, 9, 0, 0, depth};
                pass.grid = &scene.grid;
                pass.paintShown = f.paintShown, pass.fillShown = f.fillShown,
                pass.fillUnmatted = f.fillUnmatted;
                pass.compositeOverInput = f.overInput;
                for (int chunk = 0; chunk < 3; ++chunk)
                    ASSERT_EQ((k == 0 ? RenderFramePaint : RenderFramePaintPlain)(pass, chunk, 3), 0);
                FrameFillSetdownGrid(scene.memory, scene.grid);
            }
            ASSERT_EQ(scenes[0].bytes.size(), scenes[1].bytes.size());
            if (depth != 3) {
                EXPECT_EQ(scenes[0].bytes, scenes[1].bytes);
                continue;
            }
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 23; ++x) {
                    const PF_PixelFloat &a = scenes[0].Float(x, y), &b = scenes[1].Float(x, y);
                    EXPECT_TRUE(std::memcmp(&a, &b, sizeof a) == 0) << x << ", " << y;
                }
        }
}

// The fill grid kept between renders: the second render takes the first one's block, finds it clear
// (also of cells of samples a down-sampled render never draws) and renders what a fresh grid renders.
TEST(FramePaintRender, KeptFillGridIsClearForTheNextRender) {
    OX_Multithread pool(true, true, 3);
    const RowPassDriver driver = ParallelRowsDriver(pool);
    FillGridCache cache(nullptr);
    const void* firstBlock = nullptr;
    for (int render = 0; render < 3; ++render) {
        SCOPED_TRACE(render);
        const int step = render == 0 ? 2 : 1;
        std::array<Scene, 2> scenes{Scene(12 / step, 10 / step, 3), Scene(12 / step, 10 / step, 3)};
        for (Scene& scene : scenes)
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 12; ++x) {
                    if ((x + y + render) % 3 == 0) scene.paint.push_back(Paint(x, y, kRed, 0.5f, 0.5f, 0));
                    if ((x * y + render) % 4 != 0)
                        scene.fill.push_back(Fill(x, y, {0.5f, 0, x / 12.0f, 1}, 1));
                }
        std::array<std::vector<unsigned char>, 2> bytes;
        for (int k = 0; k < 2; ++k) {
            Scene& scene = scenes[size_t(k)];
            FramePaintSetupDataForRender({12, 10, nullptr}, scene.grid, 12, 10, 0, 0, step, step);
            scene.grid.framePaintSamples = scene.paint, scene.grid.fillSamples = scene.fill;
            ASSERT_EQ(k == 0 ? FrameFillSetupGridKept(scene.memory, cache, scene.grid, driver, 3)
                             : FrameFillSetupGrid(scene.memory, scene.grid, driver, 3),
                      0);
            if (k == 0 && render == 0) firstBlock = scene.grid.fillGrid;
            if (k == 0 && render > 0) {
                EXPECT_EQ(scene.grid.fillGrid, firstBlock) << "the kept block is taken";
            }
            FramePaintPass pass;
            pass.target = {scene.bytes.data(), scene.RowBytes(), scene.width, scene.height, 0, 0, 3};
            pass.grid = &scene.grid;
            ASSERT_EQ(RenderFramePaintPasses(pass, driver, 3), 0);
            if (k == 0) {
                ASSERT_EQ(FrameFillSetdownGridKept(scene.memory, cache, scene.grid, true, driver, 3), 0);
            } else {
                FrameFillSetdownGrid(scene.memory, scene.grid);
            }
            EXPECT_EQ(scene.grid.fillGrid, nullptr);
        }
        EXPECT_EQ(scenes[0].bytes, scenes[1].bytes);
        ASSERT_GT(cache.KeptBytes(), 0);
    }
    OXLD_CrossMem kept = cache.Take(cache.KeptBytes());
    ASSERT_NE(kept.data, nullptr);
    const auto* cells = static_cast<const unsigned char*>(kept.data);
    EXPECT_TRUE(std::all_of(cells, cells + 13 * 11 * sizeof(void*), [](unsigned char c) { return c == 0; }));
    OXLD_CrossMemHandler().Dispose(kept);
}

// A render stopped before its fill pass ends leaves cells set: they are cleared before the block is kept.
TEST(FramePaintRender, AFillGridOfAStoppedRenderIsClearedBeforeItIsKept) {
    OX_Multithread pool(true, true, 3);
    const RowPassDriver driver = ParallelRowsDriver(pool);
    FillGridCache cache(nullptr);
    Scene scene(12, 10, 3);
    for (int k = 0; k < 120; k += 2) {
        scene.fill.push_back(Fill(k % 12, k / 12, {0.5f, 0, 1, 1}, 1));
        if (k % 3 == 0) scene.paint.push_back(Paint(k % 12, k / 12, kRed, 0.5f, 0.5f, 0));
    }
    FramePaintSetupDataForRender({12, 10, nullptr}, scene.grid, 12, 10, 0, 0, 1, 1);
    scene.grid.framePaintSamples = scene.paint, scene.grid.fillSamples = scene.fill;
    ASSERT_EQ(FrameFillSetupGridKept(scene.memory, cache, scene.grid, driver, 3), 0);
    FramePaintPass pass;
    pass.target = {scene.bytes.data(), scene.RowBytes(), scene.width, scene.height, 0, 0, 3};
    pass.grid = &scene.grid;
    ASSERT_EQ(RenderOutputLineFramePaint(pass, driver, 3), 0);  // no fill pass
    ASSERT_EQ(FrameFillSetdownGridKept(scene.memory, cache, scene.grid, false, driver, 3), 0);
    OXLD_CrossMem kept = cache.Take(cache.KeptBytes());
    ASSERT_NE(kept.data, nullptr);
    const auto* cells = static_cast<const unsigned char*>(kept.data);
    EXPECT_TRUE(std::all_of(cells, cells + 13 * 11 * sizeof(void*), [](unsigned char c) { return c == 0; }));
    OXLD_CrossMemHandler().Dispose(kept);
}

// Each build of the one walk, where this CPU runs it: four pixels at a time, eight with AVX2, eight with
// AVX-512. Each must draw exactly what the two passes draw.
class OneWalk : public ::testing::TestWithParam<WalkBuild> {
  protected:
    void SetUp() override {
        if (!WalkBuildRuns(GetParam())) GTEST_SKIP() << "this CPU (or build) does not run this walk";
    }
};
std::string WalkName(const ::testing::TestParamInfo<WalkBuild>& info) {
    switch (info.param) {
        case WalkBuild::kAvx2:
            return "EightWithAvx2";
        case WalkBuild::kAvx512:
            return "EightWithAvx512";
        default:
            return "Four";
    }
}
INSTANTIATE_TEST_SUITE_P(EveryBuild, OneWalk,
                         ::testing::Values(WalkBuild::kFour, WalkBuild::kAvx2, WalkBuild::kAvx512), WalkName);

// Where the output and the grid lie in the layer: an area of the layer (its top left at `origin`) drawn
// at step `step` into an output of that area's size divided by the step.
struct RenderArea {
    int layerW, layerH, areaW, areaH, originX, originY, step;
};

// Draws scene 0 by the one walk and scene 1 (the same samples and bytes) by the two passes over the fill
// grid. `copying`: the one walk starts its output from scene 0's bytes itself, over an output of junk.
// `walk`: the build of the one walk.
void DrawOneWalkAndTwoPasses(std::array<Scene, 2>& scenes, const Flags& f, const RenderArea& a,
                             const RowPassDriver& driver, int chunks, bool copying, WalkBuild walk) {
    scenes[1].bytes = scenes[0].bytes;
    scenes[1].paint = scenes[0].paint, scenes[1].fill = scenes[0].fill;
    const std::vector<unsigned char> background = scenes[0].bytes;
    if (copying) std::fill(scenes[0].bytes.begin(), scenes[0].bytes.end(), 0xA5);
    for (int k = 0; k < 2; ++k) {
        Scene& scene = scenes[size_t(k)];
        FramePaintSetupDataForRender({a.layerW, a.layerH, nullptr}, scene.grid, a.areaW, a.areaH, a.originX,
                                     a.originY, a.step, a.step);
        scene.grid.framePaintSamples = scene.paint, scene.grid.fillSamples = scene.fill;
        FramePaintPass pass;
        pass.target = {scene.bytes.data(), scene.RowBytes(),   scene.width, scene.height,
                       a.originX / a.step, a.originY / a.step, scene.depth};
        pass.grid = &scene.grid;
        pass.paintShown = f.paintShown, pass.fillShown = f.fillShown, pass.fillUnmatted = f.fillUnmatted;
        pass.compositeOverInput = f.overInput;
        if (k == 0) {
            pass.walk = walk;
            if (copying) pass.background = background.data(), pass.backgroundRowBytes = scene.RowBytes();
            ASSERT_EQ(RenderFramePaintOneWalk(pass, driver, chunks), 0);
            continue;
        }
        ASSERT_EQ(FrameFillSetupGrid(scene.memory, scene.grid, driver, chunks), 0);
        ASSERT_EQ(RenderFramePaintPasses(pass, driver, chunks), 0);
        FrameFillSetdownGrid(scene.memory, scene.grid);
    }
    // The padding past each row's pixels is the output's own: only pixels are copied.
    if (copying)
        for (int y = 0; y < scenes[0].height; ++y)
            std::memcpy(scenes[0].At(scenes[0].width, y), scenes[1].At(scenes[1].width, y),
                        size_t(scenes[0].RowBytes() - scenes[0].width * scenes[0].PixelBytes()));
}

// Both lists in one walk against the two passes over the fill grid: random pixels, samples and fills in
// row order (some outside the output), every flag set, every depth, down-sampled or not, any chunking,
// the output copied from the input first or by the walk: the same bytes.
TEST_P(OneWalk, DrawsWhatTheTwoPassesDraw) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-0.25f, 1.25f);
    const auto weight = [&] { return random() % 4 == 0 ? 0.0f : value(random); };
    const auto colour = [&] {
        return PF_PixelFloat{value(random), value(random), value(random), value(random)};
    };
    OX_Multithread pool(true, true, 3);
    for (int depth : {1, 2, 3})
        for (int flags = 0; flags < 16; ++flags)
            for (int step : {1, 2})
                for (int chunks : {1, 3, 8}) {
                    const bool copying = chunks != 1 && flags % 2 == 0;
                    SCOPED_TRACE(::testing::Message()
                                 << "depth " << depth << " flags " << flags << " step " << step << " chunks "
                                 << chunks << " copying " << copying);
                    const Flags f{(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0};
                    const int w = 13, h = 7, layerW = w * step, layerH = h * step;
                    std::array<Scene, 2> scenes{Scene(w, h, depth, 1), Scene(w, h, depth, 1)};
                    for (unsigned char& b : scenes[0].bytes) b = uint8_t(random());
                    if (depth == 3)
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x) scenes[0].Float(x, y) = colour();
                    for (int y = -2; y < layerH + 2; ++y)
                        for (int x = -2; x < layerW + 2; ++x) {
                            if (random() % 3 != 0)
                                scenes[0].paint.push_back(
                                    Paint(x, y, colour(), weight(), weight(), weight()));
                            if (random() % 2 != 0) scenes[0].fill.push_back(Fill(x, y, colour(), weight()));
                        }
                    const RowPassDriver driver = chunks == 3 ? ParallelRowsDriver(pool) : Serial();
                    DrawOneWalkAndTwoPasses(scenes, f, {layerW, layerH, layerW, layerH, 0, 0, step}, driver,
                                            chunks, copying, GetParam());
                    ASSERT_EQ(scenes[0].bytes, scenes[1].bytes);
                }
}

// Rows of consecutive pixels, which the one walk draws several at a time (eight with AVX2 or AVX-512, four
// on the SSE walk): in each row a run of paint and
// a run of fill that overlap in part or not at all, start and end anywhere, also past the output's and
// the grid's edges, some rows without either, over an output away from the layer's origin (and larger
// than the grid's area), with
// transparent pixels, NaN channels and zero weights among them, every flag set and depth, the output
// copied from the input first or by the walk: the same bytes as the two passes.
TEST_P(OneWalk, DrawsRunsOfPixelsAsTheTwoPassesDo) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-0.25f, 1.25f);
    const auto channel = [&] { return random() % 16 == 0 ? std::nanf("") : value(random); };
    const auto weight = [&] { return random() % 4 == 0 ? 0.0f : channel(); };
    const auto colour = [&] { return PF_PixelFloat{channel(), channel(), channel(), channel()}; };
    const int w = 19, h = 6;
    OX_Multithread pool(true, true, 3);
    // The grid covers the output, or (an output larger than the layer's area) only part of it: a pixel
    // beyond the grid's rectangle must not take the fill cell of another pixel.
    for (const RenderArea& area : {RenderArea{30, 12, w, h, 4, 3, 1}, RenderArea{30, 12, 11, 4, 4, 3, 1}})
        for (int depth : {1, 2, 3})
            for (int flags = 0; flags < 16; ++flags)
                for (int chunks : {1, 3, 5}) {
                    const bool copying = chunks != 1;
                    SCOPED_TRACE(::testing::Message()
                                 << "grid " << area.areaW << " x " << area.areaH << " depth " << depth
                                 << " flags " << flags << " chunks " << chunks << " copying " << copying);
                    const Flags f{(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0};
                    std::array<Scene, 2> scenes{Scene(w, h, depth, 1), Scene(w, h, depth, 1)};
                    Scene& scene = scenes[0];
                    for (unsigned char& b : scene.bytes) b = uint8_t(random());
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            if (depth == 3) scene.Float(x, y) = colour();
                            if (random() % 6 == 0)
                                std::memset(scene.At(x, y), 0, size_t(scene.PixelBytes() / 4));
                        }
                    for (int y = area.originY - 2; y < area.originY + h + 2; ++y) {
                        if (random() % 4 == 0) continue;
                        const int paintFrom = area.originX - 5 + int(random() % 12),
                                  fillFrom = paintFrom - 6 + int(random() % 16);
                        const int paintTo = paintFrom + int(random() % 28),
                                  fillTo = fillFrom + int(random() % 28);
                        for (int x = paintFrom; x < paintTo; ++x)
                            scene.paint.push_back(Paint(x, y, colour(), weight(), weight(), weight()));
                        for (int x = fillFrom; x < fillTo; ++x)
                            scene.fill.push_back(Fill(x, y, colour(), weight()));
                    }
                    DrawOneWalkAndTwoPasses(scenes, f, area,
                                            chunks == 3 ? ParallelRowsDriver(pool) : Serial(), chunks,
                                            copying, GetParam());
                    ASSERT_EQ(scenes[0].bytes, scenes[1].bytes);
                }
}

// The one walk that starts the output from the background itself leaves nothing of the old output in its
// rows: runs, single samples, a row split between them, gaps at a row's start and end, rows without samples
// and samples past the output's edges, over an output of poison whose rows are not whole vectors (row bytes
// not a multiple of 16 or 64) and, shifted by four bytes, not on a vector boundary at all. Every pixel comes
// out as the two passes draw it from the background, never poison, and the padding after each row stays the
// output's own. A tall frame has more empty rows after its last sample than the walk copies ahead at once.
TEST_P(OneWalk, FromTheBackgroundLeavesNothingOfTheOldOutput) {
    const int w = 37;
    using Span = std::pair<int, int>;  // [from, to) of a row, past the edges too
    struct Row {
        std::vector<Span> paint, fill;
    };
    const std::vector<Row> rows = {
        {},                                    // a row without samples
        {{{0, 20}}, {{25, 26}}},               // a run from the row's start, one fill, a gap to the end
        {{{3, 4}, {5, 6}, {7, 8}, {10, 18}}},  // single samples, then a run
        {{{29, 37}}, {{-3, 2}}},               // a run to the row's end, fill over the left edge
        {{{6, 10}}, {{2, 14}}},                // fill runs and paint over fill in one row
        {},
        {{{0, 37}}, {{0, 37}}},  // the whole row
        {{{30, 40}, {12, 15}}, {{0, 3}}},
        {{{1, 2}, {3, 4}, {5, 6}, {8, 9}, {11, 12}, {13, 21}}, {{20, 24}}},
        {},  // the last row: copied after the last sample
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(0.05f, 0.95f);
    const auto colour = [&] {
        return PF_PixelFloat{value(random), value(random), value(random), value(random)};
    };
    constexpr unsigned char kPoison = 0xA5;
    for (const int h : {int(rows.size()), 2000})
        for (int depth : {1, 2, 3})
            for (int chunks : {1, 2, 4})
                for (size_t shift : {0, 4}) {
                    SCOPED_TRACE(::testing::Message() << "height " << h << " depth " << depth << " chunks "
                                                      << chunks << " shift " << shift);
                    Scene expected(w, h, depth, 1);
                    for (unsigned char& b : expected.bytes) b = uint8_t(random());
                    if (depth == 3)
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x) expected.Float(x, y) = colour();
                    for (int y = 0; y < int(rows.size()); ++y) {
                        for (auto [from, to] : rows[y].paint)
                            for (int x = from; x < to; ++x)
                                expected.paint.push_back(Paint(x, y, colour(), value(random), 0.3f, 0.1f));
                        for (auto [from, to] : rows[y].fill)
                            for (int x = from; x < to; ++x)
                                expected.fill.push_back(Fill(x, y, colour(), 0.7f));
                    }
                    const auto byKey = [](const auto& a, const auto& b) {
                        return SampleOrderKey(a.x, a.y) < SampleOrderKey(b.x, b.y);
                    };
                    std::sort(expected.paint.begin(), expected.paint.end(), byKey);
                    std::sort(expected.fill.begin(), expected.fill.end(), byKey);
                    const std::vector<unsigned char> background = expected.bytes;
                    ASSERT_EQ(expected.Render({}, Serial(), 1), 0);

                    // The output: poison, its first pixel `shift` bytes past a 16-byte boundary.
                    std::vector<unsigned char> storage(background.size() + 32, kPoison);
                    const size_t base = (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16 + shift;
                    unsigned char* out = storage.data() + base;
                    FramePaintGridInfo grid;
                    FramePaintSetupDataForRender({w, h, nullptr}, grid, w, h, 0, 0, 1, 1);
                    grid.framePaintSamples = expected.paint, grid.fillSamples = expected.fill;
                    FramePaintPass pass;
                    pass.target = {out, expected.RowBytes(), w, h, 0, 0, depth};
                    pass.grid = &grid;
                    pass.background = background.data(), pass.backgroundRowBytes = expected.RowBytes();
                    pass.walk = GetParam();
                    ASSERT_EQ(RenderFramePaintOneWalk(pass, Serial(), chunks), 0);

                    const size_t pixelBytes = size_t(w * expected.PixelBytes());
                    for (int y = 0; y < h; ++y) {
                        const unsigned char* got = out + size_t(expected.RowBytes()) * y;
                        for (int x = 0; x < w; ++x) {
                            const size_t at = size_t(x * expected.PixelBytes());
                            ASSERT_EQ(std::memcmp(got + at, expected.At(x, y), size_t(expected.PixelBytes())),
                                      0)
                                << "pixel " << x << ", " << y;
                        }
                        EXPECT_TRUE(std::all_of(got + pixelBytes, got + expected.RowBytes(),
                                                [](unsigned char b) { return b == kPoison; }))
                            << "the padding of row " << y;
                    }
                }
}

// Lists that do not rise strictly by row and column are refused for any chunking, before a block out of
// order is drawn, by every build of the walk; the lists in order are drawn. The lists are longer than one
// block of the order check (256 samples), so a fall can lie just where the second block starts.
TEST_P(OneWalk, RefusesListsOutOfOrder) {
    struct Case {
        const char* name;
        void (*spoil)(std::vector<TavrinFrameSampleData>&, std::vector<TavrinFillSampleData>&);
    };
    const Case cases[] = {
        {"in order", [](auto&, auto&) {}},
        {"two paint samples swapped", [](auto& p, auto&) { std::swap(p[7], p[8]); }},
        {"two fill samples swapped", [](auto&, auto& g) { std::swap(g[20], g[30]); }},
        {"paint swapped across the check's blocks", [](auto& p, auto&) { std::swap(p[255], p[256]); }},
        {"fill swapped across the check's blocks", [](auto&, auto& g) { std::swap(g[255], g[256]); }},
        {"a painted pixel twice", [](auto& p, auto&) { p.insert(p.begin() + 12, p[12]); }},
        {"a filled pixel twice", [](auto&, auto& g) { g.insert(g.begin() + 25, g[25]); }},
        {"paint as two runs in order, one after the other",
         [](auto& p, auto&) { std::rotate(p.begin(), p.begin() + 17, p.end()); }},
        {"fill in reverse", [](auto&, auto& g) { std::reverse(g.begin(), g.end()); }},
    };
    for (const Case& c : cases)
        for (int chunks = 1; chunks <= 6; ++chunks) {
            SCOPED_TRACE(::testing::Message() << c.name << ", chunks " << chunks);
            const int w = 40, h = 16;
            Scene scene(w, h, 3);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if ((x + y) % 2 == 0) scene.paint.push_back(Paint(x, y, kRed, 0.5f, 0.5f, 0));
                    if (x % 3 != 1) scene.fill.push_back(Fill(x, y, {0.5f, 0, 1, 0}, 1));
                }
            c.spoil(scene.paint, scene.fill);
            FramePaintSetupDataForRender({w, h, nullptr}, scene.grid, w, h, 0, 0, 1, 1);
            scene.grid.framePaintSamples = scene.paint, scene.grid.fillSamples = scene.fill;
            FramePaintPass pass{{scene.bytes.data(), scene.RowBytes(), w, h, 0, 0, 3}, &scene.grid};
            pass.walk = GetParam();
            const bool inOrder = std::string(c.name) == "in order";
            EXPECT_EQ(RenderFramePaintOneWalk(pass, Serial(), chunks), inOrder ? 0 : kSamplesOutOfOrder);
            if (inOrder) {
                EXPECT_EQ(scene.Float(0, 0).green, 0.5f) << "paint with the fill under it";
                EXPECT_EQ(scene.Float(2, 1).alpha, 0.5f) << "fill alone";
            }
        }
}
// A float store keeps every bit of each channel (signed zeros, infinities, the smallest subnormal) and
// writes +0 for a NaN of either sign or payload, each channel on its own.
TEST(FramePaintRender, AFloatStoreKeepsEveryBitButANaNs) {
    const auto bitsOf = [](float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::uint32_t payloadBits = 0x7fa00001u;  // a signalling NaN with a payload
    float payload;
    std::memcpy(&payload, &payloadBits, sizeof payload);
    const float tiny = std::numeric_limits<float>::denorm_min(), big = std::numeric_limits<float>::max();
    const float values[] = {nan, -nan, payload, inf, -inf, -0.0f, 0.0f, tiny, 1.5f, -1e30f, big};
    for (float a : values)
        for (float r : values) {
            const PF_PixelFloat in{a, r, -r, a};
            PF_PixelFloat out{7, 7, 7, 7};
            PixelIO<PF_PixelFloat>::ConvertResultPixelToOutput(out, in);
            const float want[] = {in.alpha, in.red, in.green, in.blue};
            const float got[] = {out.alpha, out.red, out.green, out.blue};
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(bitsOf(got[c]), std::isnan(want[c]) ? 0u : bitsOf(want[c]))
                    << a << " " << r << " " << c;
        }
}

}  // namespace
}  // namespace tavrin
