// The frame-paint passes through the headless host's iterate suite, into host worlds with padded rows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FramePaintGridSetup.h"
#include "aehost/AeHost.h"

namespace tavrin {
namespace {

class FramePaintHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int y = 0; y < 37; ++y)
            for (int x = 0; x < 53; ++x) {
                // The paint and fill patterns differ, so some pixels get paint only, some fill
                // only, some both and some neither; (0, 0) gets neither.
                if ((x * 3 + y) % 4 != 0)
                    m_paint.push_back({x / 53.0f, 0.4f, y / 37.0f, 0.9f, int16_t(x), int16_t(y), 1, 0, 0.2f, 0.7f, 0.1f});
                TavrinFillSampleData fill;
                fill.x = int16_t(x), fill.y = int16_t(y), fill.weight = 0.6f, fill.alpha = 0.8f, fill.red = 0.3f;
                if ((x + 2 * y) % 3 != 0) m_fill.push_back(fill);
            }
        // Duplicates of painted pixels, as a damaged or hostile file may hold.
        for (int k = 0; k < 300; ++k) m_paint.push_back(m_paint[size_t(k * 7 % 1000)]);
    }

    // Renders at the host's thread count into a fresh padded world and returns the rows without padding.
    std::vector<unsigned char> Render(AEGP_WorldType type, int threads, PF_Err* err = nullptr) {
        // The thread count is set before the world is made and before chunks are read back from
        // the iterate suite.
        m_host.Iterate().SetThreadCount(threads);
        PF_EffectWorld* world = m_host.GetWorlds().NewHostWorld(type, 53, 37, true);
        const int pixelBytes = aehost::PixelBytesOf(type);
        for (A_long y = 0; y < 37; ++y)
            std::memset(static_cast<char*>(world->data) + world->rowbytes * y, 0x33 + y, size_t(53 * pixelBytes));
        PF_InData in{};
        in.inter = m_host.Abort().Callbacks();
        const RowPassDriver driver = IterateRowsDriver(m_host.Basic(), &in);
        A_long chunks = 0;
        AEGP_SuiteHandler(m_host.Basic()).Get<AEGP_IterateSuite1>().AEGP_GetNumThreads(&chunks);
        FramePaintGridInfo grid;
        EXPECT_EQ(FramePaintSetupDataForRender({53, 37, nullptr}, grid, 53, 37, 0, 0, 1, 1), 0);
        grid.framePaintSamples = m_paint;
        grid.fillSamples = m_fill;
        OXLD_CrossMemHandler memory(m_host.Basic());
        // The grid passes poll the abort too; the first error of the three passes is the result.
        PF_Err result = FramePaintSetupGrid(memory, grid, driver, chunks);
        if (!result) result = FrameFillSetupGrid(memory, grid, driver, chunks);
        FramePaintPass pass;
        pass.target = {world->data, world->rowbytes, 53, 37, 0, 0, int32_t(type)};
        pass.grid = &grid;
        if (!result) result = RenderFramePaintPasses(pass, driver, chunks);
        if (err != nullptr) *err = result;
        // When the caller passes no err pointer, any error fails the test.
        EXPECT_TRUE(err != nullptr || result == PF_Err_NONE) << result;
        FramePaintSetdownGrid(memory, grid);
        FrameFillSetdownGrid(memory, grid);
        std::vector<unsigned char> rows;
        for (A_long y = 0; y < 37; ++y) {
            const auto* row = static_cast<const unsigned char*>(world->data) + world->rowbytes * y;
            rows.insert(rows.end(), row, row + 53 * pixelBytes);
        }
        m_host.GetWorlds().ReleaseWorld(world);
        return rows;
    }

    aehost::AeHost m_host;
    std::vector<TavrinFrameSampleData> m_paint;
    std::vector<TavrinFillSampleData> m_fill;
};

TEST_F(FramePaintHostTest, SameBytesWithAnyHostThreadCount) {
    for (AEGP_WorldType type : {AEGP_WorldType_8, AEGP_WorldType_16, AEGP_WorldType_32}) {
        // A one-thread render of each depth is the reference. Renders at 2, 7 and 64 threads must
        // give the same bytes, and the host must report no leaks at the end.
        const std::vector<unsigned char> reference = Render(type, 1);
        for (int threads : {2, 7, 64}) EXPECT_EQ(Render(type, threads), reference) << type << " " << threads;
    }
    EXPECT_TRUE(m_host.Leaks().empty());
}

TEST_F(FramePaintHostTest, GridsThatCannotBeAllocatedIterateNothing) {
    // Every allocation of one byte or more fails and the heap fallback is off, so setup has to
    // give up before any row is iterated.
    m_host.Memory().FailSizesAtOrAbove(1);
    PF_InData in{};
    FramePaintGridInfo grid;
    ASSERT_EQ(FramePaintSetupDataForRender({53, 37, nullptr}, grid, 53, 37, 0, 0, 1, 1), 0);
    grid.framePaintSamples = m_paint;
    OXLD_CrossMemHandler memory(m_host.Basic());
    memory.SetHeapFallbackAllowed(false);
    const long before = m_host.Iterate().Iterations();
    EXPECT_EQ(FramePaintSetupGrid(memory, grid, IterateRowsDriver(m_host.Basic(), &in), 8), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(grid.framePaintGrid, nullptr);
    // An unchanged iteration count shows that no row pass ran after the failed allocation.
    EXPECT_EQ(m_host.Iterate().Iterations(), before);
    m_host.Memory().ClearFailures();
}

TEST_F(FramePaintHostTest, HostAbortStopsThePasses) {
    // The abort fires on the first poll, so the passes are expected to end with
    // PF_Interrupt_CANCEL. Resetting to 0 afterwards turns the abort off again.
    m_host.Abort().FireOnPoll(1);
    PF_Err err = PF_Err_NONE;
    Render(AEGP_WorldType_32, 4, &err);
    EXPECT_EQ(err, PF_Interrupt_CANCEL);
    m_host.Abort().FireOnPoll(0);
}

}  // namespace
}  // namespace tavrin
