/*
 * Tests image loading and conversion: PNG and JPEG files chosen by extension, conversion into port
 * bitmaps and DRAWBOT images through FakeDrawbot's supplier suite, and filling host worlds through
 * aehost::AeHost. It also tests the macOS cursor, key map, input, drawing-context and event-record
 * helpers. WriteTestPng and WriteTestJpeg write small files with known pixels into a test output
 * directory. Leak checks compare FakeDrawbot's object and handle counts, or the host's leak list,
 * against zero after each scope closes.
 */
#include "ui/OXLD_Images.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lodepng.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "FakeDrawbot.h"
#include "ae/AEGP_SuiteHandler.h"
#include "aehost/AeHost.h"
#include "aehost/DesktopSession.h"
#include "macos/Cursor.h"
#include "macos/Keys.h"
#include "ui/MacDrawing.h"
#include "ui/MacPlatformInput.h"
#include "ui/UIKeys.h"
#include "ui/UIeventData.h"

namespace {

namespace fs = std::filesystem;

// A 2 × 1 PNG: opaque red, then half-transparent white.
void WriteTestPng(const fs::path& path) {
    // Straight RGBA bytes, one pixel after the other; lodepng::encode returns 0 on success.
    const std::vector<unsigned char> rgba = {255, 0, 0, 255, 255, 255, 255, 128};
    ASSERT_EQ(lodepng::encode(path.string(), rgba, 2, 1), 0u);
}

// A 16 × 8 JPEG at full quality: the left 8 columns red, the right 8 blue (one 8 × 8 block each, so
// the colours come back nearly exact).
void WriteTestJpeg(const fs::path& path) {
    // Green stays 0 from the vector's zero fill; only red and blue are set for each pixel.
    std::vector<unsigned char> rgb(16 * 8 * 3);
    for (std::size_t i = 0; i < 16 * 8; ++i) {
        // Rows are 16 pixels wide, so i % 16 is the column.
        const bool left = i % 16 < 8;
        rgb[i * 3] = left ? 255 : 0;
        rgb[i * 3 + 2] = left ? 0 : 255;
    }
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = 16;
    info.image_height = 8;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Quality 100 keeps the decoded colours within the small tolerances checked below.
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    // next_scanline advances with each written row, so rows 0 to 7 are written in order.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &rgb[info.next_scanline * 16 * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

class ImagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every ImagesTest writes into the same directory, so files such as icon.png are rewritten
        // from test to test.
        m_dir = fs::path(DAUBRIX_TEST_DIR_OUT) / "ui_images";
        fs::create_directories(m_dir);
        // Suite lookups through the event data's in-data reach the fake.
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
    // Each file holds a valid PNG, so only the name decides: an all-lower or all-upper .png loads,
    // while mixed case, no dot or another extension gives no image and width 0.
    for (const Case& c : {Case{"icon.png", true}, Case{"icon.PNG", true}, Case{"icon.Png", false},
                          Case{"icon.pNG", false}, Case{"iconpng", false}, Case{"icon.jpeg", false}}) {
        const fs::path path = m_dir / c.name;
        WriteTestPng(path);
        OXLD_ImageFile file(path.string());
        EXPECT_EQ(file.Image() != nullptr, c.loads) << c.name;
        EXPECT_EQ(file.Width(), c.loads ? 2 : 0) << c.name;
    }
    // A missing file gives no image.
    OXLD_ImageFile missing((m_dir / "missing.png").string());
    EXPECT_EQ(missing.Image(), nullptr);
}

// JPEG files decode through the JPEG decoder for exactly the four accepted extensions; a truncated file
// (cut inside its image data) gives no image, not a grey-filled one.
TEST_F(ImagesTest, JpegFilesDecode) {
    struct Case {
        const char* name;
        bool loads;
    };
    // As for PNG, mixed-case JPEG extensions give no image.
    for (const Case& c : {Case{"tip.jpg", true}, Case{"tip.JPG", true}, Case{"tip.jpeg", true},
                          Case{"tip.JPEG", true}, Case{"tip.Jpg", false}, Case{"tip.jpG", false}}) {
        const fs::path path = m_dir / c.name;
        WriteTestJpeg(path);
        OXLD_ImageFile file(path.string());
        ASSERT_EQ(file.Image() != nullptr, c.loads) << c.name;
        if (!c.loads) continue;
        EXPECT_EQ(file.Width(), 16);
        EXPECT_EQ(file.Height(), 8);
        const auto& p = file.Image()->pixels;  // alpha, red, green, blue
        EXPECT_EQ(p[0], 255);
        EXPECT_GT(p[1], 245) << "red on the left";
        EXPECT_LT(p[3], 10);
        // Byte offset of row 3, column 12, inside the blue half, at four bytes a pixel: (3 * 16 +
        // 12) * 4 = 240.
        const std::size_t right = (3 * 16 + 12) * 4;
        EXPECT_LT(p[right + 1], 10);
        EXPECT_GT(p[right + 3], 245) << "blue on the right";
    }
    std::ifstream whole(m_dir / "tip.jpg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    // Writes the same JPEG without its last 12 bytes.
    std::ofstream(m_dir / "cut.jpg", std::ios::binary) << bytes.substr(0, bytes.size() - 12);
    EXPECT_EQ(OXLD_ImageFile((m_dir / "cut.jpg").string()).Image(), nullptr);
    // A zero-length file gives no image either.
    std::ofstream(m_dir / "empty.jpg", std::ios::binary) << "";
    EXPECT_EQ(OXLD_ImageFile((m_dir / "empty.jpg").string()).Image(), nullptr);
}

TEST_F(ImagesTest, IconsReachTheDrawingSuiteAsPremultipliedPortPixels) {
    WriteTestPng(m_dir / "icon.png");
    OXLD_ImageFile file((m_dir / "icon.png").string());
    // Port bitmaps need a supplier: pretend a draw event is under way.
    m_data.supplier = reinterpret_cast<DRAWBOT_SupplierRef>(1);
    // The handler acquires suites from the fake, so the supplier suite's calls are recorded in
    // m_fake.ops.
    AEGP_SuiteHandler suites(m_fake.Basic());
    m_data.supplierSuite = &suites.Get<DRAWBOT_SupplierSuite1>();
    {
        OXLD_GraphicPortBitmap bitmap;
        CopyImageFromOXImage(bitmap, m_data, file);
        ASSERT_NE(bitmap.Pixels(), nullptr);
        const std::uint8_t* p = bitmap.Pixels();
        // The opaque red pixel comes out in blue, green, red, alpha order as 0, 0, 255, 255; the
        // white pixel at alpha 128 is premultiplied, 255 × 128 / 255 = 128 in each colour byte.
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0, 0, 255, 255}));
        EXPECT_EQ((std::vector<int>{p[4], p[5], p[6], p[7]}), (std::vector<int>{128, 128, 128, 128}));
        // Exactly one DRAWBOT image is created, with its pixel layout recorded in c.
        ASSERT_EQ(m_fake.ops.size(), 1u);
        EXPECT_EQ(m_fake.ops[0].c, static_cast<float>(kDRAWBOT_PixelLayout_32BGR_Premul));
    }
    // The bitmap's scope has closed, so its image object and handle must both be released.
    EXPECT_EQ(m_fake.objectsAlive, 0);
    EXPECT_EQ(m_fake.handlesAlive, 0);
}

// Rows of 32 bytes hold four 16-bit pixels, though only one is used. Alpha 32768 and red 32768
// become 255, green 16384 becomes 127 and blue 0 stays 0, in alpha, red, green, blue order.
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
    // Alpha 0.5 becomes 127, and red 1.0 premultiplied by alpha 0.5 also gives 127.
    EXPECT_EQ(image.Image()->pixels[0], 127);
    EXPECT_EQ(image.Image()->pixels[1], 127);  // premultiplied
}

// Float worlds become port bitmaps at any size (nearest pixel), clamped; pixels in host handles become
// DRAWBOT images over new port memory, and both go back with OX_ReleasePortBitmap.
TEST_F(ImagesTest, WorldsAndHandlesBecomePortImages) {
    m_data.supplier = reinterpret_cast<DRAWBOT_SupplierRef>(1);
    AEGP_SuiteHandler suites(m_fake.Basic());
    m_data.supplierSuite = &suites.Get<DRAWBOT_SupplierSuite1>();
    // The pixels are in alpha, red, green, blue order. The out-of-range values in the second pixel
    // show clamping to 0 to 1 and scaling by 255 without premultiplying: blue 0.25 gives 63, green
    // -1 gives 0, red 2 gives 255 and alpha 0.5 gives 127.
    std::vector<PF_PixelFloat> pixels = {{1.0f, 1.0f, 0.5f, 0.0f}, {0.5f, 2.0f, -1.0f, 0.25f}};
    PF_LayerDef world{};
    world.data = pixels.data();
    world.width = 2;
    world.height = 1;
    world.rowbytes = 2 * sizeof(PF_PixelFloat);
    const auto bytes = [](const std::uint8_t* p) { return std::vector<int>{p[0], p[1], p[2], p[3]}; };
    {
        std::unique_ptr<OXLD_GraphicPortBitmap> same(CreatePortImageFromWorld(m_data, world, 2, 1));
        ASSERT_NE(same, nullptr);
        EXPECT_NE(same->Image(), nullptr);
        EXPECT_EQ(bytes(same->Pixels()), (std::vector<int>{0, 127, 255, 255}));  // blue, green, red, alpha
        EXPECT_EQ(bytes(same->Pixels() + 4), (std::vector<int>{63, 0, 255, 127}));
        std::unique_ptr<OXLD_GraphicPortBitmap> scaled(CreatePortImageFromWorld(m_data, world, 4, 2));
        ASSERT_NE(scaled, nullptr);
        // Scaling 2 × 1 to 4 × 2 by nearest pixel: column 1 of row 0 comes from source pixel 0,
        // and (2, 1), pixel offset 4 + 2, comes from source pixel 1.
        EXPECT_EQ(bytes(scaled->Pixels() + 4), bytes(same->Pixels())) << "column 1 shows pixel 0";
        EXPECT_EQ(bytes(scaled->Pixels() + (4 + 2) * 4), bytes(same->Pixels() + 4)) << "(2, 1) shows pixel 1";
        // A zero width gives no bitmap.
        EXPECT_EQ(CreatePortImageFromWorld(m_data, world, 0, 1), nullptr);
    }
    // The host handle is allocated through the fake's handle suite.
    const OX_MemoryAccessInfo allocator{m_fake.Basic()};
    PF_Handle host = nullptr;
    ASSERT_TRUE(OXLD_AllocateHandle(allocator, 4, &host));
    // The handle holds alpha, red, green, blue, and the port copy holds blue, green, red, alpha:
    // 200, 10, 20, 30 becomes 30, 20, 10, 200.
    const std::uint8_t argb[4] = {200, 10, 20, 30};
    std::memcpy(OXLD_LockHandle(allocator, host), argb, 4);
    OXLD_UnlockHandle(allocator, host);
    PF_Handle port = nullptr;
    DRAWBOT_ImageRef image = OX_CopyToNewPortImage(m_data, 1, 1, host, &port);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(bytes(static_cast<const std::uint8_t*>(OXLD_LockHandle(allocator, port))),
              (std::vector<int>{30, 20, 10, 200}));
    OXLD_UnlockHandle(allocator, port);
    // Releases both the DRAWBOT image and the port handle; the host handle remains the caller's to
    // dispose.
    OX_ReleasePortBitmap(m_data, image, port);
    OXLD_DisposeHandle(allocator, &host);
    EXPECT_EQ(m_fake.objectsAlive, 0);
    EXPECT_EQ(m_fake.handlesAlive, 0);
}

// Image files and colours fill host worlds of each depth through the host's world suite.
TEST_F(ImagesTest, ImageFilesAndColoursFillHostWorlds) {
    // This host provides the world suite and reports leaks, which FakeDrawbot does not.
    aehost::AeHost host;
    PF_InData in{};
    in.pica_basicP = host.Basic();
    UIeventData data;
    data.inData = &in;
    {
        AEGP_SuiteHandler suites(host.Basic());
        const auto& worlds = suites.Get<AEGP_WorldSuite3>();
        // Reads pixel x of a world's first row; the pointer argument gives only the pixel type.
        const auto pixelOf = [&](AEGP_WorldH world, auto* base, int x) {
            PF_EffectWorld layer{};
            EXPECT_EQ(worlds.AEGP_FillOutPFEffectWorld(world, &layer), PF_Err_NONE);
            return static_cast<decltype(base)>(layer.data)[x];
        };
        AEGP_WorldH world = nullptr;
        PF_LayerDef layer{};
        // In alpha, red, green, blue order; 1.5 clamps to full, so the 16-bit fill is alpha 32768,
        // red 16384, green 8192 and blue 32768, without premultiplying.
        const PF_PixelFloat colour{1.0f, 0.5f, 0.25f, 1.5f};
        ASSERT_EQ(OX_CreateWrapAndFillAEWorld(&in, AEGP_WorldType_16, 3, 2, &colour, &world, &layer),
                  PF_Err_NONE);
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(layer.width, 3);
        // Pixel 2 of row 1, because the second row starts rowbytes bytes in.
        const PF_Pixel16 filled =
            reinterpret_cast<const PF_Pixel16*>(static_cast<const char*>(layer.data) + layer.rowbytes)[2];
        EXPECT_EQ((std::vector<int>{filled.alpha, filled.red, filled.green, filled.blue}),
                  (std::vector<int>{32768, 16384, 8192, 32768}));
        worlds.AEGP_Dispose(world);
        ASSERT_EQ(OX_CreateWrapAndFillAEWorld(&in, AEGP_WorldType_8, 1, 1, &colour, &world, &layer),
                  PF_Err_NONE);
        // In an 8-bit world red 0.5 becomes 127.
        EXPECT_EQ(static_cast<const PF_Pixel*>(layer.data)->red, 127);
        worlds.AEGP_Dispose(world);

        WriteTestPng(m_dir / "icon.png");  // opaque red, then half-transparent white
        OXLD_ImageFile file((m_dir / "icon.png").string());
        ASSERT_EQ(OX_CopyImageFileToHostBitmap(data, &world, 16, file), PF_Err_NONE);
        ASSERT_NE(world, nullptr);
        // Opaque red becomes full 16-bit red, 32768, with alpha 32768.
        const PF_Pixel16 red = pixelOf(world, static_cast<PF_Pixel16*>(nullptr), 0);
        EXPECT_EQ((std::vector<int>{red.alpha, red.red, red.green, red.blue}),
                  (std::vector<int>{32768, 32768, 0, 0}));
        // (128 × 32768 + 128) / 255 = 16448 in integer division.
        const int half = (128 * 32768 + 128) / 255;  // premultiplied as the platform bitmap holds it
        EXPECT_EQ(pixelOf(world, static_cast<PF_Pixel16*>(nullptr), 1).green, half);
        worlds.AEGP_Dispose(world);
        ASSERT_EQ(OX_CopyImageFileToHostBitmap(data, &world, 32, file), PF_Err_NONE);
        // A float world keeps the alpha as 128 / 255.
        EXPECT_FLOAT_EQ(pixelOf(world, static_cast<PF_PixelFloat*>(nullptr), 1).alpha, 128.0f / 255.0f);
        worlds.AEGP_Dispose(world);
        // An unsupported depth returns no error but leaves the world null, so callers check the
        // world rather than the error.
        EXPECT_EQ(OX_CopyImageFileToHostBitmap(data, &world, 7, file), PF_Err_NONE);
        EXPECT_EQ(world, nullptr) << "no world of another depth";

        // Releasing through the pointer also sets it to null.
        macos::ImageRef picture = file.Image();
        ReleaseFilePicRef(&picture);
        EXPECT_EQ(picture, nullptr);
    }
    // Every world was disposed, so the host must report no leaks.
    EXPECT_EQ(host.Leaks(), std::vector<std::string>{});
}

// An image cursor from a 4 × 4 opaque white world, with hot spot x 2, becomes the current cursor
// and Compare reports true. Setting cursorKind to 0 selects the crosshair, after which Compare is
// false. Two Hides give hide level 1, and one Show brings it back to 0.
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

// Space and other keys are read from the session's key map; key codes below 0 or at
// kVirtualKeyCount read as not pressed.
TEST(KeyMap, SpaceBarAndKeysFollowTheSystemKeyMap) {
    aehost::DesktopSession session;  // the key map is the session's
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
    // Two pixels in alpha, red, green, blue order become blue, green, red, alpha with straight
    // alpha, so the pixel at alpha 128 keeps 40, 50 and 60.
    const std::uint8_t host[8] = {255, 10, 20, 30, 128, 40, 50, 60};
    {
        OXLD_GraphicPortBitmap bitmap;
        bitmap.CopyMemToNewBitmap(m_data, 2, 1, host);
        ASSERT_NE(bitmap.Pixels(), nullptr);
        const std::uint8_t* p = bitmap.Pixels();
        EXPECT_EQ((std::vector<int>(p, p + 8)), (std::vector<int>{30, 20, 10, 255, 60, 50, 40, 128}));
        ASSERT_EQ(m_fake.ops.size(), 1u);
        // Unlike an image file's pixels, raw host memory is given a straight layout.
        EXPECT_EQ(m_fake.ops[0].c, static_cast<float>(kDRAWBOT_PixelLayout_32BGR_Straight));
    }
    EXPECT_EQ(m_fake.handlesAlive, 0);
}

// Command and Shift become PF_Mod_CMD_CTRL_KEY and PF_Mod_SHIFT_KEY; the secondary button gives
// mask 2, and the extra bit 7 adds nothing to it.
TEST(MacInput, SystemStateBecomesHostModifiersButtonsAndSpace) {
    aehost::DesktopSession session;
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

namespace {

// The system's modifiers as a host word: Shift and option held.
class HeldShiftOption final : public UIPlatformInput {
  public:
    // Fixed input: a constant modifier word, no buttons and no keys.
    A_long ModifierWord() const override { return PF_Mod_SHIFT_KEY | PF_Mod_OPT_ALT_KEY; }
    int ButtonMask() const override { return 0; }
    bool IsKeyPressed(int) const override { return false; }
    bool IsSpaceBarDown() const override { return false; }
};

}  // namespace

// The platform drawing calls draw into the event's platform context, scaled into the rectangle, and into
// nothing without one; rectangles and points turn into the platform's form and flip back and forth.
TEST(MacDrawing, PlatformContextRectanglesAndFlips) {
    UIeventData data;
    auto picture = std::make_shared<macos::Image>();
    picture->width = picture->height = 1;
    picture->pixels = {255, 10, 20, 30};
    std::vector<std::uint8_t> pixels(4 * 3 * 4, 0);
    // A 4 × 3 bitmap at 16 bytes a row, four bytes a pixel.
    auto context = macos::BitmapContext::Create(pixels.data(), 4, 3, 16);
    OX_DrawPlatformImage(data, OX_Rect{0, 0, 3, 4}, *picture);  // no context: nothing
    OX_SetDrawingContext(data, context.get());
    EXPECT_EQ(OX_GetDrawingContext(data), context.get());
    // The 1 × 1 picture is stretched over columns and rows 1 to 2: bytes 20 to 23 are pixel (1,
    // 1), since (1 * 4 + 1) * 4 = 20, pixel (2, 2) is filled and pixel (3, 2) is not.
    OX_DrawPlatformImage(data, OX_Rect{1, 1, 3, 3}, *picture);  // 2 × 2 at (1, 1)
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ((std::vector<int>{pixels[20], pixels[21], pixels[22], pixels[23]}),
              (std::vector<int>{255, 10, 20, 30}));
    EXPECT_EQ(pixels[(2 * 4 + 2) * 4], 255);
    EXPECT_EQ(pixels[(2 * 4 + 3) * 4], 0) << "right of the rectangle";

    // OX_Rect{10, 20, 40, 70} becomes x 20, y 10, width 70 - 20 = 50 and height 40 - 10 = 30.
    EXPECT_EQ(OX_RectToHIRect(OX_Rect{10, 20, 40, 70}), (OX_HIRect{20, 10, 50, 30}));
    data.flipOffset = 7;
    OX_CalcFlipOffset(data);
    EXPECT_EQ(data.flipOffset, 0) << "always 0 on macOS";
    data.flipOffset = 100;
    // A point flips to y = flipOffset - y, so 10 becomes 90; a rectangle flips to flipOffset - y -
    // height, 100 - 10 - 30 = 60, and flipping twice restores it.
    EXPECT_EQ(OX_FlipCGPoint(data, {3, 10}), (OX_CGPoint{3, 90}));
    const OX_HIRect rect{20, 10, 50, 30};
    EXPECT_EQ(OX_FlipHIRect(data, rect), (OX_HIRect{20, 60, 50, 30}));
    EXPECT_EQ(OX_FlipHIRect(data, OX_FlipHIRect(data, rect)), rect);
    UIhiGfxInitData hiGfx;
    OX_StartHiGfx(&hiGfx);
    // Start sets the flag and End clears it.
    EXPECT_TRUE(hiGfx.hiGfx);
    OX_EndHiGfx(&hiGfx);
    EXPECT_FALSE(hiGfx.hiGfx);
}

// A platform event fills the record as a host event does: buttons and clicks from the event, modifiers
// from the system, key codes from the typed character.
TEST(MacDrawing, PlatformEventsFillTheEventRecord) {
    struct Case {
        int number, button;
    };
    // Event button numbers 0, 1 and 2 give left, right and middle; number 5 gives 0.
    for (const Case c : {Case{0, kUIMouseLeft}, Case{1, kUIMouseRight}, Case{2, kUIMouseMiddle}, Case{5, 0}})
        EXPECT_EQ(GetEventMouseButton(macos::WindowEvent{macos::EventType::kLeftMouseDown, c.number, 1, 0}),
                  c.button);
    const HeldShiftOption input;
    UIeventData data;
    data.windowPoint = {12, 34};
    data.redrawRequest = kUIRedrawUpdateNow;
    // Clears pending redraw requests and takes the button and click count from the event and the
    // modifiers from the input; for a mouse-down the window point and modifiers also become the
    // press state.
    OX_PlatfromInitUIdata(kUIEventMouseDown, {macos::EventType::kRightMouseDown, 1, 2, 0}, data, &input);
    EXPECT_EQ(data.kind, kUIEventMouseDown);
    EXPECT_TRUE(data.platformEvent);
    EXPECT_EQ(data.redrawRequest, kUIRedrawNone) << "requests cleared";
    EXPECT_EQ(data.mouseButton, kUIMouseRight);
    EXPECT_EQ(data.clickCount, 2);
    EXPECT_TRUE(data.modifiers.shift);
    EXPECT_TRUE(data.modifiers.option);
    EXPECT_EQ(data.pressPoint.x, 12);
    EXPECT_TRUE(data.pressModifiers.shift);
    data.keyCode = 5;
    // For a key event the typed character becomes keyCode and the old keyCode moves to
    // previousKeyCode.
    OX_PlatfromInitUIdata(kUIEventKeyOnce, {macos::EventType::kMouseMoved, 0, 0, 'a'}, data, &input);
    EXPECT_EQ(data.keyCode, 'a');
    EXPECT_EQ(data.previousKeyCode, 5);
    // Ending clears platformEvent.
    OX_PlatfromEndUIdata(data);
    EXPECT_FALSE(data.platformEvent);
}
