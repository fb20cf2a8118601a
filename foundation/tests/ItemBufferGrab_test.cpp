/*
 * Tests ItemBufferGrab against the test host. Each test imports a small footage file written to
 * the temporary folder, renders it through the grab, and checks the size, the pixels, and that the
 * host's options, receipts and worlds all go back once the grab is released. TearDown removes the
 * file and fails the test for each leak the host reports.
 */
#include "foundation/ItemBufferGrab.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "aehost/AeHost.h"

namespace {

class ItemBufferGrabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A 5 x 3 8-bit footage file whose pixel (x, y) has red 40 x and green 80 y.
        PF_EffectWorld* world = m_host.GetWorlds().NewHostWorld(AEGP_WorldType_8, 5, 3, true);
        for (A_long y = 0; y < 3; ++y)
            for (A_long x = 0; x < 5; ++x)
                reinterpret_cast<PF_Pixel*>(static_cast<char*>(world->data) + world->rowbytes * y)[x] = {
                    255, A_u_char(40 * x), A_u_char(80 * y), 0};
        // The fixture's address keeps the file name apart from that of any other fixture alive at
        // the same time.
        m_path = (std::filesystem::temp_directory_path() /
                  ("grab_footage_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".png"))
                     .string();
        ASSERT_EQ(aehost::WriteImageFile(m_path, *world, AEGP_WorldType_8), "");
        m_host.GetWorlds().ReleaseWorld(world);
        m_item = &m_host.Render().ImportFootage(m_host.GetProject(), m_path);
    }
    void TearDown() override {
        std::filesystem::remove(m_path);
        for (const std::string& leak : m_host.Leaks()) ADD_FAILURE() << leak;
    }

    aehost::AeHost m_host;
    std::string m_path;
    aehost::Item* m_item = nullptr;
};

TEST_F(ItemBufferGrabTest, RendersTheItemAtTheAskedDepthAndDownSample) {
    ItemBufferGrab grab;
    grab.basicSuite = m_host.Basic();
    grab.item = reinterpret_cast<AEGP_ItemH>(m_item);
    grab.worldType = AEGP_WorldType_32;
    grab.downsampleX = 2;
    ASSERT_EQ(grab.GrabItemBuffer(), PF_Err_NONE);
    ASSERT_NE(grab.world, nullptr);
    // Down-sampling by 2 in x turns the 5 source columns into 3 and leaves the 3 rows as they are.
    EXPECT_EQ(grab.hostImage.width, 3);
    EXPECT_EQ(grab.hostImage.height, 3);
    const auto* row2 = reinterpret_cast<const PF_PixelFloat*>(static_cast<char*>(grab.hostImage.data) +
                                                              grab.hostImage.rowbytes * 2);
    // Source column 2 has red 40 x 2 = 80, and row 2 has green 80 x 2 = 160. At 32-bit depth each
    // reads as its 8-bit value over 255.
    EXPECT_FLOAT_EQ(row2[1].red, 80 / 255.0f) << "column 1 shows source column 2";
    EXPECT_FLOAT_EQ(row2[1].green, 160 / 255.0f);
    EXPECT_EQ(m_host.Render().OutstandingOptions(), 0) << "options are disposed after the grab";
    // One receipt stays checked out while the grab holds its world, and Release gives it back.
    EXPECT_EQ(m_host.Render().OutstandingReceipts(), 1);
    EXPECT_EQ(grab.Release(), PF_Err_NONE);
    EXPECT_EQ(grab.Release(), PF_Err_NONE) << "the second release checks nothing in";
    EXPECT_EQ(m_host.Render().OutstandingReceipts(), 0);
    EXPECT_EQ(m_host.GetWorlds().OutstandingWorlds(), 0);
}

TEST_F(ItemBufferGrabTest, AnItemThatCannotRenderHoldsNothing) {
    aehost::Item& folder = m_host.GetProject().AddFolder("folder");
    ItemBufferGrab grab;
    grab.basicSuite = m_host.Basic();
    grab.item = reinterpret_cast<AEGP_ItemH>(&folder);
    EXPECT_NE(grab.GrabItemBuffer(), PF_Err_NONE);
    EXPECT_EQ(grab.world, nullptr);
    EXPECT_EQ(m_host.Render().OutstandingOptions(), 0);
    // With the render suite withdrawn, even the footage item fails with PF_Err_BAD_CALLBACK_PARAM.
    // The suite is put back before the test ends.
    m_host.Suites().Withdraw<AEGP_RenderSuite2>();
    grab.item = reinterpret_cast<AEGP_ItemH>(m_item);
    EXPECT_EQ(grab.GrabItemBuffer(), PF_Err_BAD_CALLBACK_PARAM);
    m_host.Suites().Restore<AEGP_RenderSuite2>();
}

TEST_F(ItemBufferGrabTest, FootageThatCannotBeReadIsRefusedWithItsReason) {
    EXPECT_THROW(m_host.Render().ImportFootage(m_host.GetProject(), m_path + ".missing.png"),
                 std::runtime_error);
}

}  // namespace
