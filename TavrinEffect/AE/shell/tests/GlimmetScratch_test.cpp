// The glimmet render's working memory an instance keeps between renders, in the headless host's memory:
// which set a render takes, which one is kept, and that every block goes back to the host.
#include "shell/GlimmetScratch.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "aehost/AeHost.h"

namespace {

// Each test gets a fresh host and cache, and the host counts the blocks it has handed out and not
// got back, so a test can check that none stayed out.
class GlimmetScratchTest : public ::testing::Test {
  protected:
    // Capacity is counted in pixels as width times height, so an 8 by 6 take gives 48.
    std::unique_ptr<GlimmetScratch> Take(A_long width, A_long height) {
        return m_cache.Take(m_host.Basic(), width, height);
    }
    long HostBlocks() { return m_host.Memory().OutstandingBlocks(); }

    aehost::AeHost m_host;
    GlimmetScratchCache m_cache;
};

TEST_F(GlimmetScratchTest, ARenderTakesTheKeptSetWhenItIsLargeEnough) {
    std::unique_ptr<GlimmetScratch> first = Take(8, 6);
    ASSERT_TRUE(first->Usable());
    EXPECT_EQ(first->Capacity(), 48);
    const GlimmetScratch* kept = first.get();
    m_cache.Keep(std::move(first));
    EXPECT_EQ(m_cache.KeptPixels(), 48);

    // 4 by 3 is 12 pixels, which fits in the kept 48, so the same set is expected back and the
    // cache is left empty until it is kept again.
    std::unique_ptr<GlimmetScratch> smaller = Take(4, 3);
    EXPECT_EQ(smaller.get(), kept) << "a smaller frame reuses the kept set";
    EXPECT_EQ(m_cache.KeptPixels(), 0) << "a taken set is no longer kept";
    m_cache.Keep(std::move(smaller));

    // 9 by 6 is 54 pixels, more than the kept 48, so a new set is expected and the old one
    // released, which leaves a single block out.
    std::unique_ptr<GlimmetScratch> larger = Take(9, 6);
    EXPECT_EQ(larger->Capacity(), 54);
    EXPECT_EQ(HostBlocks(), 1) << "the kept set, too small, went back to the host";
    m_cache.Keep(std::move(larger));
    EXPECT_EQ(m_cache.KeptPixels(), 54);
}

TEST_F(GlimmetScratchTest, RendersAtOnceTakeTheirOwnSetsAndTheLargerIsKept) {
    std::unique_ptr<GlimmetScratch> a = Take(8, 6);
    std::unique_ptr<GlimmetScratch> b = Take(4, 4);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(HostBlocks(), 2);
    // Both sets are kept in turn, but only one stays: the 48-pixel set wins over the 16-pixel one,
    // and the smaller block is returned.
    m_cache.Keep(std::move(a));
    m_cache.Keep(std::move(b));
    EXPECT_EQ(m_cache.KeptPixels(), 48);
    EXPECT_EQ(HostBlocks(), 1) << "the smaller set went back to the host";

    // Eight threads take sets of 12 to 96 pixels fifty times each and keep them. Afterwards the
    // largest, 16 by 6 = 96, should be kept, with one block out, so no block leaks under
    // concurrent takes and keeps.
    std::vector<std::thread> renders;
    for (A_long width = 1; width <= 8; ++width)
        renders.emplace_back([this, width] {
            for (int i = 0; i < 50; ++i) {
                std::unique_ptr<GlimmetScratch> set = Take(width * 2, 6);
                // Each render writes into its set, so a set shared between two threads would
                // collide.
                set->Records()[0].hit = 1;
                m_cache.Keep(std::move(set));
            }
        });
    for (std::thread& render : renders) render.join();
    EXPECT_EQ(m_cache.KeptPixels(), 96);
    EXPECT_EQ(HostBlocks(), 1);
}

TEST_F(GlimmetScratchTest, ASetTheHostRefusesIsNotKept) {
    // The host refuses any block of 48 float pixels or more, so the 8 by 6 set gets no memory.
    m_host.Memory().FailSizesAtOrAbove(48 * sizeof(PF_PixelFloat));
    std::unique_ptr<GlimmetScratch> refused = Take(8, 6);
    EXPECT_FALSE(refused->Usable());
    // Keeping an unusable set keeps nothing and leaves no block out.
    m_cache.Keep(std::move(refused));
    EXPECT_EQ(m_cache.KeptPixels(), 0);
    EXPECT_EQ(HostBlocks(), 0);
    // Removes the refusal set above.
    m_host.Memory().ClearFailures();
}

// The stage image is seen at the frame's size with packed rows, on the same memory whatever the size.
TEST_F(GlimmetScratchTest, TheImageIsSeenAtTheFramesSize) {
    std::unique_ptr<GlimmetScratch> set = Take(8, 6);
    // Both views come from one set: the 3 by 2 view uses the same memory with rows 3 pixels wide,
    // not the 8 pixels the set was taken at.
    const PF_LayerDef whole = set->Second(8, 6), part = set->Second(3, 2);
    EXPECT_EQ(part.data, whole.data);
    EXPECT_EQ(part.width, 3);
    EXPECT_EQ(part.height, 2);
    EXPECT_EQ(part.rowbytes, A_long(3 * sizeof(PF_PixelFloat)));
}

}  // namespace
