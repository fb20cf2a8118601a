// The Windows picture layer: image files through GDI+, their pixels into port bitmaps and host worlds,
// platform images from worlds, and the Win32 cursor made of them. Runs under wine.
#include <windows.h>
// After windows.h, which it needs.
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "FakeDrawbot.h"
#include "ae/AEGP_SuiteHandler.h"
#include "aehost/AeHost.h"
#include "platform/OX_WideText.h"
#include "platform/WinDrawing.h"
#include "platform/WinImages.h"
#include "ui/UIeventData.h"

namespace {

namespace fs = std::filesystem;

// GDI+'s built-in PNG encoder.
constexpr CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// A 2 × 1 PNG: opaque red, then half-transparent white.
void WriteTestPng(const std::string& utf8Path) {
    OX_ImageRef bitmap = OX_NewPlatformBitmap(2, 1);
    ASSERT_NE(bitmap, nullptr);
    // Gdiplus::Color takes alpha first, so these are opaque red and white at alpha 128. The later
    // tests check exactly these two pixels in each layout the picture is converted to.
    bitmap->SetPixel(0, 0, Gdiplus::Color(255, 255, 0, 0));
    bitmap->SetPixel(1, 0, Gdiplus::Color(128, 255, 255, 255));
    // Save takes a wide path, so the UTF-8 name is widened first. An ASSERT inside this void
    // helper returns only from the helper, so SetUp carries on even when saving fails.
    ASSERT_EQ(bitmap->Save(Utf8ToWide(utf8Path).c_str(), &kPngEncoder, nullptr), Gdiplus::Ok);
}

// A 1 × 1 24-bit BMP of pure blue, byte by byte (file header, info header, one padded row).
std::string BlueBmp() {
    const unsigned char bytes[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                     // file
                                   40,  0,   0,  0, 1, 0, 0, 0, 1, 0, 0,  0, 1, 0, 24, 0, 0, 0, 0, 0,  // info
                                   4,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0,  //
                                   255, 0,   0,  0};                                                   // row
    // The array contains zero bytes, so it is copied by its size rather than read as a C string.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// Under C++20, u8string yields char8_t units. They are copied one by one into a plain std::string,
// so the UTF-8 bytes reach the code under test unchanged.
std::string Utf8(const fs::path& path) {
    const std::u8string units = path.u8string();
    return std::string(units.begin(), units.end());
}

// Returns the four bytes of one 32-bit pixel as ints, so EXPECT_EQ prints them as numbers rather
// than characters.
std::vector<int> Bytes(const std::uint8_t* p) {
    return {p[0], p[1], p[2], p[3]};
}

// Each test gets its own directory under the test output tree, holding icon.png (the 2 × 1
// picture), and an event record whose input data carries the fake's basic suite.
class WinImagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::path(DAUBRIX_TEST_DIR_OUT) / "ui_win_images";
        // create_directories does nothing when the directory exists, so reruns reuse it and
        // overwrite the files in it.
        fs::create_directories(m_dir);
        m_icon = Utf8(m_dir / "icon.png");
        WriteTestPng(m_icon);
        m_in.pica_basicP = m_fake.Basic();
        // m_data points at the fixture's own m_in, so the event record is usable only while the
        // fixture lives.
        m_data.inData = &m_in;
    }
    // Port bitmaps need a supplier: pretend a draw event is under way.
    void PretendDraw(AEGP_SuiteHandler& suites) {
        m_data.supplier = reinterpret_cast<DRAWBOT_SupplierRef>(1);
        // The suite record belongs to the caller's handler, so that handler must outlive every
        // port bitmap made with m_data. Each test keeps it on its stack past the bitmap's block.
        m_data.supplierSuite = &suites.Get<DRAWBOT_SupplierSuite1>();
    }
    fs::path m_dir;
    std::string m_icon;
    // The fake records drawing operations and counts live objects and handles. Tests read these
    // back after each bitmap's scope has ended.
    FakeDrawbot m_fake;
    PF_InData m_in{};
    UIeventData m_data;
};

// GDI+ reads the file by its content, whatever the extension; the UTF-8 name is widened as a whole.
TEST_F(WinImagesTest, FilesLoadByContentUnderUtf8Names) {
    // Reads back the PNG bytes just written, so the same content can be stored under other names
    // and extensions.
    const std::string png = [&] {
        std::ifstream in(fs::path(m_dir / "icon.png"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Accented Latin letters plus a CJK character check that the name is widened as a whole, not
    // byte by byte.
    const fs::path accented = m_dir / fs::path(u8"Pinsel \u00e9t\u00e9 \u6f22");
    fs::create_directories(accented);
    struct Case {
        fs::path path;
        std::string bytes;
        // A width and height of 0 mark a file that must fail to load.
        int width, height;
    } cases[] = {
        {m_dir / "icon.dat", png, 2, 1},
        {m_dir / "blue.bmp", BlueBmp(), 1, 1},
        {accented / "icon.png", png, 2, 1},
        {m_dir / "text.png", "not an image", 0, 0},
    };
    for (const Case& c : cases) {
        // The temporary stream is closed at the end of this statement, before OXLD_ImageFile opens
        // the file.
        std::ofstream(c.path, std::ios::binary) << c.bytes;
        OXLD_ImageFile file(Utf8(c.path));
        EXPECT_EQ(file.Width(), c.width) << Utf8(c.path);
        EXPECT_EQ(file.Height(), c.height) << Utf8(c.path);
        // The image exists exactly when the expected width is positive.
        EXPECT_EQ(file.Image() != nullptr, c.width > 0) << Utf8(c.path);
    }
    // A missing file gives a null image and a zero size, without throwing.
    OXLD_ImageFile missing(Utf8(m_dir / "missing.png"));
    EXPECT_EQ(missing.Image(), nullptr);
    EXPECT_EQ(missing.Width(), 0);

    OXLD_ImageFile bmp(Utf8(m_dir / "blue.bmp"));
    OX_HostPixels blue = OX_DrawPlatformImage(OX_Rect{0, 0, 1, 1}, *bmp.Image());
    ASSERT_EQ(blue.bytes.size(), 4u);
    // Host pixels are ordered alpha, red, green, blue, so {255, 0, 0, 255} is opaque blue.
    EXPECT_EQ(Bytes(blue.bytes.data()), (std::vector<int>{255, 0, 0, 255}));
    OX_ImageRef picture = bmp.Image();
    ReleaseFilePicRef(&picture);
    EXPECT_EQ(picture, nullptr);
}

TEST_F(WinImagesTest, IconsReachTheDrawingSuiteAsStraightPortPixels) {
    OXLD_ImageFile file(m_icon);
    AEGP_SuiteHandler suites(m_fake.Basic());
    PretendDraw(suites);
    {
        // The block ends the bitmap's life before the fake's live counts are checked below.
        OXLD_GraphicPortBitmap bitmap;
        CopyImageFromOXImage(bitmap, m_data, file);
        ASSERT_NE(bitmap.Pixels(), nullptr);
        // Port pixels are blue, green, red, alpha, so the opaque red pixel reads 0, 0, 255, 255.
        EXPECT_EQ(Bytes(bitmap.Pixels()), (std::vector<int>{0, 0, 255, 255}));  // blue, green, red, alpha
        // Straight colour: the half-transparent white keeps 255 in every colour channel instead of
        // being scaled down to 128.
        EXPECT_EQ(Bytes(bitmap.Pixels() + 4), (std::vector<int>{255, 255, 255, 128}));
        ASSERT_EQ(m_fake.ops.size(), 1u);
        // The fake keeps the requested pixel layout as a float in the recorded operation's c
        // field.
        EXPECT_EQ(m_fake.ops[0].c, static_cast<float>(kDRAWBOT_PixelLayout_32BGR_Straight));
    }
    // Zero live objects and handles means the destroyed bitmap gave back everything it took from
    // the fake.
    EXPECT_EQ(m_fake.objectsAlive, 0);
    EXPECT_EQ(m_fake.handlesAlive, 0);
}

// Callers may ask for more than the image holds: only the image is read, never past it.
TEST_F(WinImagesTest, ARectangleLargerThanTheImageIsCutToTheImage) {
    OXLD_ImageFile file(m_icon);
    ASSERT_NE(file.Image(), nullptr);
    // A 40 × 50 request against the 2 × 1 image comes back as 2 × 1, that is 2 pixels of 4 bytes
    // each.
    const OX_HostPixels whole = OX_DrawPlatformImage(OX_Rect{0, 0, 40, 50}, *file.Image());
    ASSERT_EQ(whole.width, 2);
    ASSERT_EQ(whole.height, 1);
    ASSERT_EQ(whole.bytes.size(), 8u);
    EXPECT_EQ(Bytes(whole.bytes.data()), (std::vector<int>{255, 255, 0, 0}));  // alpha, red, green, blue
    EXPECT_EQ(Bytes(whole.bytes.data() + 4), (std::vector<int>{128, 255, 255, 255}));
    // A 1 × 1 rectangle at the origin copies only the red pixel.
    const OX_HostPixels part = OX_DrawPlatformImage(OX_Rect{0, 0, 1, 1}, *file.Image());
    EXPECT_EQ(part.width, 1);
    EXPECT_EQ(part.bytes.size(), 4u);
    // A negative width yields no pixels at all.
    EXPECT_TRUE(OX_DrawPlatformImage(OX_Rect{0, 0, -3, 5}, *file.Image()).bytes.empty());
}

// A lock GDI+ refuses (here: the bitmap is locked already) leaves nothing copied.
TEST_F(WinImagesTest, AFailedLockCopiesNothing) {
    OXLD_ImageFile file(m_icon);
    ASSERT_NE(file.Image(), nullptr);
    Gdiplus::Rect whole(0, 0, 2, 1);
    Gdiplus::BitmapData held{};
    // The test holds a read lock of its own, so the lock taken inside the copy is refused. The
    // request at the next line is also taller than the image.
    ASSERT_EQ(file.Image()->LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &held),
              Gdiplus::Ok);
    EXPECT_TRUE(OX_DrawPlatformImage(OX_Rect{0, 0, 1, 2}, *file.Image()).bytes.empty());
    AEGP_SuiteHandler suites(m_fake.Basic());
    PretendDraw(suites);
    {
        OXLD_GraphicPortBitmap bitmap;
        CopyImageFromOXImage(bitmap, m_data, file);
        // On a refused lock the port bitmap is left without pixels.
        EXPECT_EQ(bitmap.Pixels(), nullptr);
    }
    // The test's lock is released before the handle count is checked and before the file's image
    // is destroyed.
    file.Image()->UnlockBits(&held);
    EXPECT_EQ(m_fake.handlesAlive, 0);

    OXLD_PlatformImage image(2, 2);
    Gdiplus::BitmapData heldImage{};
    Gdiplus::Rect all(0, 0, 2, 2);
    // The same refusal is arranged for the opposite direction, world into image.
    ASSERT_EQ(image.Image()->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &heldImage),
              Gdiplus::Ok);
    std::vector<PF_Pixel> pixels(4, PF_Pixel{255, 255, 255, 255});
    PF_LayerDef world{};
    world.data = pixels.data();
    world.width = world.height = 2;
    world.rowbytes = 2 * sizeof(PF_Pixel);
    // The copy cannot lock the image, so it reports the failure through LastStatus instead of
    // returning it.
    image.CopyFromAEWorld(world, OX_WorldDepth::k8);
    EXPECT_NE(image.LastStatus(), 0);
    image.Image()->UnlockBits(&heldImage);
}

// Image files fill host worlds with their straight colour (GDI+ bitmaps are not premultiplied).
TEST_F(WinImagesTest, ImageFilesFillHostWorldsWithStraightColour) {
    aehost::AeHost host;
    PF_InData in{};
    // These tests use the host implementation, not the fake, so world allocation and leaks are
    // those of the host.
    in.pica_basicP = host.Basic();
    UIeventData data;
    data.inData = &in;
    {
        OXLD_ImageFile file(m_icon);
        AEGP_SuiteHandler suites(host.Basic());
        const auto& worlds = suites.Get<AEGP_WorldSuite3>();
        const auto layerOf = [&](AEGP_WorldH world) {
            PF_EffectWorld layer{};
            EXPECT_EQ(worlds.AEGP_FillOutPFEffectWorld(world, &layer), PF_Err_NONE);
            return layer;
        };
        AEGP_WorldH world = nullptr;
        // Depth 16 makes a PF_Pixel16 world, whose channels run from 0 to 32768.
        ASSERT_EQ(OX_CopyImageFileToHostBitmap(data, &world, 16, file), PF_Err_NONE);
        ASSERT_NE(world, nullptr);
        const auto* deep = static_cast<const PF_Pixel16*>(layerOf(world).data);
        // Opaque red in 16 bits: alpha and red at 32768, green and blue at 0.
        EXPECT_EQ((std::vector<int>{deep[0].alpha, deep[0].red, deep[0].green, deep[0].blue}),
                  (std::vector<int>{32768, 32768, 0, 0}));
        EXPECT_EQ(deep[1].green, 32768) << "straight white under half alpha";
        // Alpha 128 is scaled with this rounding: (128 × 32768 + 128) / 255 = 4194432 / 255 =
        // 16448 in integer division.
        EXPECT_EQ(deep[1].alpha, (128 * 32768 + 128) / 255);
        // Each world is disposed before the handle is reused, so the leak check at the end stays
        // empty.
        worlds.AEGP_Dispose(world);
        ASSERT_EQ(OX_CopyImageFileToHostBitmap(data, &world, 32, file), PF_Err_NONE);
        // A float world holds alpha 128 as 128 / 255, about 0.502.
        EXPECT_FLOAT_EQ(static_cast<const PF_PixelFloat*>(layerOf(world).data)[1].alpha, 128.0f / 255.0f);
        worlds.AEGP_Dispose(world);
        // An unknown depth is not an error, but no world is made.
        EXPECT_EQ(OX_CopyImageFileToHostBitmap(data, &world, 7, file), PF_Err_NONE);
        EXPECT_EQ(world, nullptr) << "no world of another depth";
        OXLD_ImageFile missing(Utf8(m_dir / "missing.png"));
        // A file that failed to load gives no error and no world either.
        EXPECT_EQ(OX_CopyImageFileToHostBitmap(data, &world, 8, missing), PF_Err_NONE);
        EXPECT_EQ(world, nullptr);
    }
    EXPECT_EQ(host.Leaks(), std::vector<std::string>{});
}

// A world of two rows and two columns whose rows are padded to 32 bytes: row bytes ÷ width would read
// it as a float world whatever its depth.
struct PaddedWorld {
    // Two rows of 32 bytes each, all zero, so untouched pixels read as transparent black.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(64, 0);
    PF_LayerDef Layer() {
        PF_LayerDef world{};
        world.data = bytes.data();
        world.width = world.height = 2;
        // 32 bytes for 2 pixels is 16 bytes a pixel, the size of a float pixel, whatever the world
        // really holds.
        world.rowbytes = 32;
        return world;
    }
    template <class Pixel>
    void Set(int x, int y, const Pixel& p) {
        // Row y starts 32·y bytes in, and x counts pixels of the given type from there.
        reinterpret_cast<Pixel*>(bytes.data() + 32 * y)[x] = p;
    }
};

std::vector<int> Scaled(const OX_RGBA& c) {
    // Rounds half up: 0.5 gives 128, 1.0 gives 255. The result is in red, green, blue, alpha
    // order.
    const auto byte = [](float v) { return int(v * 255.0f + 0.5f); };
    return {byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha)};
}

// The image holds the world upside down (world row 0 is image row 1) and straight.
TEST(WinPlatformImage, WorldDepthIsGivenNotGuessedFromRowBytes) {
    PaddedWorld narrow;
    // PF_Pixel is alpha, red, green, blue: this is opaque red at world (0, 0), and below it
    // half-transparent blue at world (1, 1).
    narrow.Set(0, 0, PF_Pixel{255, 255, 0, 0});
    narrow.Set(1, 1, PF_Pixel{128, 0, 0, 255});
    OXLD_PlatformImage image(2, 2);
    PF_LayerDef world = narrow.Layer();
    image.CopyFromAEWorld(world, OX_WorldDepth::k8);
    // World row 0 becomes image row 1, so red appears at image (0, 1) and the blue at image (1,
    // 0).
    EXPECT_EQ(Scaled(image.GetPixel(0, 1)), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(Scaled(image.GetPixel(1, 0)), (std::vector<int>{0, 0, 255, 128}));
    // Image (0, 0) comes from world (0, 1), which was never set.
    EXPECT_EQ(Scaled(image.GetPixel(0, 0)), (std::vector<int>{0, 0, 0, 0}));

    PaddedWorld deep;
    deep.Set(1, 0, PF_Pixel16{32768, 0, 16384, 0});
    world = deep.Layer();
    // The depth is passed explicitly. Guessing from row bytes would read this 16-bit world as
    // float.
    image.CopyFromAEWorld(world, OX_WorldDepth::k16);
    // World (1, 0) lands at image (1, 1). Green 16384 of 32768 scales to 127 after the round trip.
    EXPECT_EQ(Scaled(image.GetPixel(1, 1)), (std::vector<int>{0, 127, 0, 255}));
    EXPECT_EQ(image.LastStatus(), 0);

    // Outside the image the read fails: the last colour stays and the status is kept.
    const OX_RGBA last = image.GetPixel(1, 1);
    // Reading outside the image keeps the previous colour and leaves the status nonzero.
    EXPECT_EQ(Scaled(image.GetPixel(5, 5)), Scaled(last));
    EXPECT_NE(image.LastStatus(), 0);
}

// The cursor's colour bitmap, top row first, as ARGB words.
std::vector<std::uint32_t> CursorPixels(HCURSOR cursor, int width, int height, POINT* hotSpot) {
    ICONINFO info{};
    // If GetIconInfo fails, the result is an empty vector and the hot spot is left untouched.
    if (!GetIconInfo(cursor, &info)) return {};
    *hotSpot = POINT{LONG(info.xHotspot), LONG(info.yHotspot)};
    // fIcon is false for a cursor, whose hot spot is taken from the info.
    EXPECT_FALSE(info.fIcon);
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(header.bmiHeader);
    header.bmiHeader.biWidth = width;
    // A negative height asks for a top-down DIB, so pixels[0] is the top-left pixel.
    header.bmiHeader.biHeight = -height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    // GetDIBits returns the number of rows copied. A cursor without a colour bitmap copies none.
    const int rows = info.hbmColor != nullptr
                         ? GetDIBits(screen, info.hbmColor, 0, height, pixels.data(), &header, DIB_RGB_COLORS)
                         : 0;
    ReleaseDC(nullptr, screen);
    // GetIconInfo hands the caller its own bitmaps, which must be deleted here.
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    // A partial copy returns an empty vector, so the callers' size checks fail.
    if (rows != height) return {};
    return pixels;
}

// A 4 × 4 picture whose top world row is opaque red, the rest transparent.
struct RedTopRow {
    // Sixteen zeroed float pixels, all transparent.
    std::vector<PF_PixelFloat> floats = std::vector<PF_PixelFloat>(16, PF_PixelFloat{0, 0, 0, 0});
    OXLD_PlatformImage picture{4, 4};
    explicit RedTopRow(bool red = true) {
        if (red)
            for (int x = 0; x < 4; ++x) floats[x] = PF_PixelFloat{1, 1, 0, 0};
        PF_LayerDef world{};
        world.data = floats.data();
        world.width = world.height = 4;
        world.rowbytes = 4 * sizeof(PF_PixelFloat);
        picture.CopyFromAEWorld(world, OX_WorldDepth::k32);
    }
};

TEST(WinCursor, TheImageCursorShowsThePictureUprightWithItsHotSpot) {
    RedTopRow red;
    OXLD_CursorHandler handler;
    handler.image = &red.picture;
    handler.cursorKind = OXLD_CursorHandler::kImageCursor;
    handler.hotSpotX = 2;
    handler.hotSpotY = 1;
    // The cursor is built from the picture, the hot spot and the kind set just above.
    handler.Set();
    ASSERT_NE(handler.Cursor(), nullptr);
    EXPECT_TRUE(handler.Compare());
    POINT hot{};
    const auto pixels = CursorPixels(static_cast<HCURSOR>(handler.Cursor()), 4, 4, &hot);
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(hot.x, 2);
    EXPECT_EQ(hot.y, 1);
    // 0xFFFF0000 is opaque red in ARGB. The top row of the cursor is world row 0, so the cursor
    // turns the picture upright again.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixels[x], 0xFFFF0000u) << "top row, column " << x;
    for (int i = 4; i < 16; ++i) EXPECT_EQ(pixels[i] >> 24, 0u) << "transparent at " << i;

    // Kind 0 drops the image cursor and puts the standard arrow back.
    handler.cursorKind = 0;
    handler.Set();
    EXPECT_FALSE(handler.Compare());
    EXPECT_EQ(handler.Cursor(), nullptr);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));

    RedTopRow clear(false);
    handler.image = &clear.picture;
    handler.cursorKind = OXLD_CursorHandler::kImageCursor;
    handler.Set();
    // An all-transparent picture still yields a cursor, with the hot spot kept from the fields
    // above.
    ASSERT_NE(handler.Cursor(), nullptr) << "a cursor that shows nothing is still a cursor";
    const auto none = CursorPixels(static_cast<HCURSOR>(handler.Cursor()), 4, 4, &hot);
    ASSERT_EQ(none.size(), 16u);
    for (std::uint32_t p : none) EXPECT_EQ(p >> 24, 0u);
    EXPECT_EQ(hot.x, 2);
}

TEST(WinCursor, HideHidesOnceShowOnlyAfterHideReleaseLetsGo) {
    RedTopRow red;
    OXLD_CursorHandler handler;
    handler.image = &red.picture;
    handler.cursorKind = OXLD_CursorHandler::kImageCursor;
    handler.Set();
    // Show before any Hide leaves the cursor current.
    handler.Show();
    EXPECT_TRUE(handler.Compare()) << "Show without Hide changes nothing";
    EXPECT_FALSE(handler.IsHidden());
    handler.Hide();
    // A second Hide changes nothing, so a single Show below restores the cursor.
    handler.Hide();
    EXPECT_TRUE(handler.IsHidden());
    EXPECT_EQ(GetCursor(), nullptr);
    handler.Show();
    EXPECT_TRUE(handler.Compare());
    EXPECT_FALSE(handler.IsHidden());
    // Release destroys the cursor and clears the current one, so Windows never holds a destroyed
    // handle.
    handler.Release();
    EXPECT_EQ(handler.Cursor(), nullptr);
    EXPECT_EQ(GetCursor(), nullptr) << "a destroyed cursor is never left current";
    EXPECT_FALSE(handler.Compare());
}

// An event's drawing context is a GDI+ graphics object on the platform image: what it draws lands in the
// image's pixels, and the image's pixels still take a world while it lives.
TEST(WinDrawing, TheEventsContextDrawsOnThePlatformImage) {
    OXLD_PlatformImage image(6, 6);
    UIeventData data;
    // Setting a context for the image makes the graphics object that draws into it.
    OX_SetDrawingContext(data, &image);
    Gdiplus::Graphics* graphics = OX_GetDrawingContext(data);
    ASSERT_NE(graphics, nullptr);
    Gdiplus::SolidBrush green(Gdiplus::Color(255, 0, 200, 0));
    ASSERT_EQ(graphics->FillRectangle(&green, 2, 2, 2, 2), Gdiplus::Ok);
    // A synchronous flush makes the drawn pixels readable through GetPixel.
    graphics->Flush(Gdiplus::FlushIntentionSync);
    // The rectangle covers x and y 2 to 3, so (3, 3) is inside it and (0, 0) is outside.
    EXPECT_NEAR(image.GetPixel(3, 3).green, 200 / 255.0f, 1e-6f);
    EXPECT_EQ(image.GetPixel(0, 0).alpha, 0.0f) << "outside the rectangle";
    // Setting the same image again keeps the existing graphics object.
    OX_SetDrawingContext(data, &image);
    EXPECT_EQ(OX_GetDrawingContext(data), graphics) << "one graphics object a picture";

    PF_PixelFloat red{1, 1, 0, 0};
    PF_LayerDef world{};
    world.data = &red;
    world.width = world.height = 1;
    world.rowbytes = sizeof red;
    // A 1 × 1 world copied into the 6 × 6 picture while the graphics object still lives. World row
    // 0 lands on picture row 5.
    image.CopyFromAEWorld(world, OX_WorldDepth::k32);
    EXPECT_EQ(image.GetPixel(0, 5).red, 1.0f) << "world row 0 is the picture's last row";
    EXPECT_EQ(image.LastStatus(), 0);

    // A null image clears the event's drawing context.
    OX_SetDrawingContext(data, nullptr);
    EXPECT_EQ(OX_GetDrawingContext(data), nullptr);
}

}  // namespace
