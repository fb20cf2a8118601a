#include "ui/OXLD_Images.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <filesystem>

#include "FakeDrawbot.h"
#include "ae/AEGP_SuiteHandler.h"
#include "macos/Cursor.h"
#include "macos/Keys.h"
#include "ui/MacPlatformInput.h"
#include "ui/UIKeys.h"
#include "ui/UIeventData.h"

namespace {

namespace fs = std::filesystem;

// A 2 × 1 PNG: opaque red, then half-transparent white.
void WriteTestPng(const fs::path& path) {
    const std::vector<unsigned char> rgba = {255, 0, 0, 255, 255, 255, 255, 128};
    ASSERT_EQ(lodepng::encode(path.string(), rgba, 2, 1), 0u);
}

class ImagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::path(DAUBRIX_TEST_DIR_OUT) / "ui_images";
        fs::create_directories(m_dir);
        m_in.pica_basicP = m_fake.Basic();
        m_data.inData = &m_in;
    }
    fs::path m_dir;
    FakeDrawbot m_fake;
    PF_InData m_in{};
    UIeventData m_data;
};

TEST_F(ImagesTest, ExtensionsDecideTheDecoder) {
    struct Case {
        const char* name;
        bool loads;
    };
    for (const Case& c : {Case{"icon.png", true}, Case{"icon.PNG", true}, Case{"icon.Png", false},
                          Case{"icon.pNG", false}, Case{"iconpng", false}, Case{"icon.jpeg", false}}) {
        const fs::path path = m_dir / c.name;
        WriteTestPng(path);
        OXLD_ImageFile file(path.string());
        EXPECT_EQ(file.Image() != nullptr, c.loads) << c.name;
        EXPECT_EQ(file.Width(), c.loads ? 2 : 0) << c.name;
    }
    OXLD_ImageFile missing((m_dir / "missing.png").string());
    EXPECT_EQ(missing.Image(), nullptr);
}

TEST_F(ImagesTest, IconsReachTheDrawingSuiteAsPremultipliedPortPixels) {
    WriteTestPng(m_dir / "icon.png");
    OXLD_ImageFile file((m_dir / "icon.png").string());
    // Port bitmaps need a supplier: pretend a draw event is under way.
    m_data.supplier = reinterpret_cast<DRAWBOT_SupplierRef>(1);
    AEGP_SuiteHandler suites(m_fake.Basic());
    m_data.supplierSuite = &suites.Get<DRAWBOT_SupplierSuite1>();
    {
        OXLD_GraphicPortBitmap bitmap;
        CopyImageFromOXImage(bitmap, m_data, file);
        ASSERT_NE(bitmap.Pixels(), nullptr);
        const std::uint8_t* p = bitmap.Pixels();
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0, 0, 255, 255}));
        EXPECT_EQ((std::vector<int>{p[4], p[5], p[6], p[7]}), (std::vector<int>{128, 128, 128, 128}));
        ASSERT_EQ(m_fake.ops.size(), 1u);
        EXPECT_EQ(m_fake.ops[0].c, static_cast<float>(kDRAWBOT_PixelLayout_32BGR_Premul));
    }
    EXPECT_EQ(m_fake.objectsAlive, 0);
    EXPECT_EQ(m_fake.handlesAlive, 0);
}

TEST_F(ImagesTest, WorldDepthIsGivenNotGuessedFromRowBytes) {
    // A 16-bit world whose rows are padded to float-world size must still read as 16-bit.
    std::vector<PF_Pixel16> pixels(4, PF_Pixel16{32768, 32768, 16384, 0});
    PF_LayerDef world{};
    world.data = pixels.data();
    world.width = 1;
    world.height = 1;
    world.rowbytes = 32;
    OXLD_PlatformImage image(1, 1);
    image.CopyFromAEWorld(world, OX_WorldDepth::k16);
    ASSERT_NE(image.Image(), nullptr);
    const auto& p = image.Image()->pixels;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 255, 127, 0}));

    std::vector<PF_PixelFloat> floats(1, PF_PixelFloat{0.5f, 1.0f, 0.0f, 0.0f});
    world.data = floats.data();
    world.rowbytes = sizeof(PF_PixelFloat);
    image.CopyFromAEWorld(world, OX_WorldDepth::k32);
    EXPECT_EQ(image.Image()->pixels[0], 127);
    EXPECT_EQ(image.Image()->pixels[1], 127);  // premultiplied
}

TEST(CursorHandler, SetCompareHideShow) {
    OXLD_PlatformImage picture(4, 4);
    std::vector<PF_PixelFloat> floats(16, PF_PixelFloat{1, 1, 1, 1});
    PF_LayerDef world{};
    world.data = floats.data();
    world.width = world.height = 4;
    world.rowbytes = 4 * sizeof(PF_PixelFloat);
    picture.CopyFromAEWorld(world, OX_WorldDepth::k32);

    OXLD_CursorHandler handler;
    handler.image = &picture;
    handler.cursorKind = OXLD_CursorHandler::kImageCursor;
    handler.hotSpotX = 2;
    handler.Set();
    EXPECT_TRUE(handler.Compare());
    EXPECT_EQ(macos::CurrentCursor()->hotX, 2);
    handler.cursorKind = 0;
    handler.Set();
    EXPECT_FALSE(handler.Compare());
    EXPECT_EQ(macos::CurrentCursor(), macos::CrosshairCursor());

    handler.Hide();
    handler.Hide();
    EXPECT_EQ(macos::CursorHideLevel(), 1);
    handler.Show();
    EXPECT_EQ(macos::CursorHideLevel(), 0);
    EXPECT_FALSE(handler.IsHidden());
}

TEST(KeyMap, SpaceBarAndKeysFollowTheSystemKeyMap) {
    EXPECT_FALSE(OX_GetSpaceBarState());
    macos::KeyMapSet(macos::kVirtualKeySpace, true);
    EXPECT_TRUE(OX_GetSpaceBarState());
    EXPECT_TRUE(isPressed(macos::kVirtualKeySpace));
    macos::KeyMapSet(macos::kVirtualKeySpace, false);
    EXPECT_FALSE(GetCurrentKeyState(macos::kVirtualKeySpace));
    EXPECT_FALSE(GetCurrentKeyState(-1));
    EXPECT_FALSE(GetCurrentKeyState(macos::kVirtualKeyCount));
}

TEST_F(ImagesTest, HostPixelsBecomePortPixels) {
    m_data.supplier = reinterpret_cast<DRAWBOT_SupplierRef>(1);
    AEGP_SuiteHandler suites(m_fake.Basic());
    m_data.supplierSuite = &suites.Get<DRAWBOT_SupplierSuite1>();
    const std::uint8_t host[8] = {255, 10, 20, 30, 128, 40, 50, 60};
    {
        OXLD_GraphicPortBitmap bitmap;
        bitmap.CopyMemToNewBitmap(m_data, 2, 1, host);
        ASSERT_NE(bitmap.Pixels(), nullptr);
        const std::uint8_t* p = bitmap.Pixels();
        EXPECT_EQ((std::vector<int>(p, p + 8)), (std::vector<int>{30, 20, 10, 255, 60, 50, 40, 128}));
        ASSERT_EQ(m_fake.ops.size(), 1u);
        EXPECT_EQ(m_fake.ops[0].c, static_cast<float>(kDRAWBOT_PixelLayout_32BGR_Straight));
    }
    EXPECT_EQ(m_fake.handlesAlive, 0);
}

TEST(MacInput, SystemStateBecomesHostModifiersButtonsAndSpace) {
    macos::PointerStandIn pointer;
    MacPlatformInput input(pointer);
    pointer.SetModifierFlags(macos::kCommandKeyFlag | macos::kShiftKeyFlag);
    pointer.SetPressedMouseButtons(macos::kSecondaryButtonBit | (1u << 7));
    EXPECT_EQ(input.ModifierWord(), PF_Mod_CMD_CTRL_KEY | PF_Mod_SHIFT_KEY);
    EXPECT_EQ(input.ButtonMask(), 2);
    const UIModifiers m = SortModifiersPlatform(&input);
    EXPECT_TRUE(m.controlKey) << "the system path puts Command in the second byte";
    EXPECT_TRUE(m.shift);
    macos::KeyMapSet(macos::kVirtualKeySpace, true);
    EXPECT_TRUE(SortModifiersPlatform(&input).spaceBar);
    macos::KeyMapSet(macos::kVirtualKeySpace, false);
}

}  // namespace
