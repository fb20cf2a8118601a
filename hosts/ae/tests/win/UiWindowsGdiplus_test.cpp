// The Windows host's window surfaces under wine: the drawing calls the DRAWBOT suites make (fills,
// clips, transforms, images with opacity, text) drawn with GDI+ land on the pixels Cairo would give.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "aehost/UiWindows.h"

namespace {

constexpr int kSide = 16;

struct Rgba {
    int r, g, b, a;
};

// Takes the window's RGBA bytes on every call, rows packed at Width() pixels of 4 bytes, so (3, 5)
// on the 16-wide window starts at byte (5 * 16 + 3) * 4 = 332.
Rgba PixelAt(const aehost::UiWindow& window, int x, int y) {
    const std::vector<unsigned char> rgba = window.Rgba();
    const unsigned char* p = &rgba[(std::size_t(y) * window.Width() + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void ExpectPixel(const aehost::UiWindow& window, int x, int y, Rgba want) {
    const Rgba got = PixelAt(window, x, y);
    // A difference of 1 per channel is allowed so that rounding of half values passes: half-opaque
    // red over white is 127.5, which may land on 127 or 128.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
    EXPECT_TRUE(near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b) && near(got.a, want.a))
        << "(" << x << ", " << y << "): " << got.r << " " << got.g << " " << got.b << " " << got.a;
}

class UiWindowsGdiplusTest : public ::testing::Test {
  protected:
    // The window is declared before cr, so it exists when its Cairo context is taken; each test
    // starts on an opaque white 16 by 16 composition window.
    UiWindowsGdiplusTest() : window(PF_Window_COMP, kSide, kSide), cr(window.Cairo()) {
        window.Clear(1, 1, 1);
    }
    aehost::UiWindow window;
    cairo_t* cr;
};

TEST_F(UiWindowsGdiplusTest, AFilledRectangleCoversWholePixelsAndBlendsOver) {
    ExpectPixel(window, 0, 0, {255, 255, 255, 255});
    cairo_set_source_rgba(cr, 1, 0, 0, 0.5);
    cairo_rectangle(cr, 2, 2, 4, 4);
    cairo_fill(cr);
    for (int i = 2; i < 6; ++i) {
        // Pixels 2 to 5 are covered and blended: green and blue are 255 * (1 - 0.5), which rounds
        // to 128. Row 1 and column 6 stay white, so no partial pixel is inked.
        ExpectPixel(window, i, i, {255, 128, 128, 255});
        ExpectPixel(window, i, 1, {255, 255, 255, 255});
        ExpectPixel(window, 6, i, {255, 255, 255, 255});
    }
}

TEST_F(UiWindowsGdiplusTest, ClipsAndTransformsApplyUntilRestored) {
    cairo_save(cr);
    // The clip keeps x 0..8; the shift then moves the drawing 4 to the right, so the fill lands on
    // columns 4 to 7 only.
    cairo_rectangle(cr, 0, 0, 8, kSide);
    cairo_clip(cr);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x2 - x1, 8);
    EXPECT_EQ(y2 - y1, kSide);
    cairo_matrix_t shift;
    cairo_matrix_init(&shift, 1, 0, 0, 1, 4, 0);
    cairo_transform(cr, &shift);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 0, 0, 8, 2);  // x 4..12, clipped at 8
    cairo_fill(cr);
    cairo_restore(cr);
    ExpectPixel(window, 3, 0, {255, 255, 255, 255});
    ExpectPixel(window, 4, 0, {0, 0, 255, 255});
    ExpectPixel(window, 7, 1, {0, 0, 255, 255});
    ExpectPixel(window, 8, 0, {255, 255, 255, 255});
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 12, 12, 1, 1);  // neither clipped nor shifted after the restore
    cairo_fill(cr);
    ExpectPixel(window, 12, 12, {0, 0, 0, 255});
}

TEST_F(UiWindowsGdiplusTest, AnImageIsPaintedAtItsPlaceWithItsOpacity) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2);
    auto* words = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(image));
    // A native ARGB32 word with alpha 0xFF and blue 0xFF; placed at (3, 5) it covers x 3..4 and y
    // 5..6.
    for (int i = 0; i < 4; ++i) words[i] = 0xFF0000FFu;  // opaque blue, premultiplied ARGB
    cairo_set_source_surface(cr, image, 3, 5);
    cairo_paint_with_alpha(cr, 0.5);
    cairo_surface_destroy(image);
    // Half of opaque blue over white gives 255 * 0.5, about 128, for red and green, while blue
    // stays 255.
    ExpectPixel(window, 3, 5, {128, 128, 255, 255});
    ExpectPixel(window, 4, 6, {128, 128, 255, 255});
    ExpectPixel(window, 2, 5, {255, 255, 255, 255});
    ExpectPixel(window, 5, 5, {255, 255, 255, 255});
}

TEST_F(UiWindowsGdiplusTest, TextIsDrawnAboveItsBaseline) {
    aehost::UiWindow wide(PF_Window_COMP, 64, 32);
    wide.Clear(1, 1, 1);
    cairo_t* text = wide.Cairo();
    cairo_set_font_size(text, 14);
    cairo_text_extents_t extents;
    cairo_text_extents(text, "Hm", &extents);
    EXPECT_GT(extents.x_advance, 4);
    cairo_set_source_rgb(text, 0, 0, 0);
    // The baseline is at y 20; ink from y 22 down counts as below it, leaving two rows for
    // antialiasing, since "Hm" has no descender.
    cairo_move_to(text, 4, 20);
    cairo_show_text(text, "Hm");
    int inked = 0, belowBaseline = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            if (PixelAt(wide, x, y).r < 128) (y >= 22 ? belowBaseline : inked)++;
    EXPECT_GT(inked, 10);
    EXPECT_EQ(belowBaseline, 0);
}

TEST_F(UiWindowsGdiplusTest, APngThatCannotBeWrittenIsAnError) {
    // An empty string is success, so a folder that does not exist must give a message.
    EXPECT_NE(window.WritePng("Z:/no such folder/window.png"), "");
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "daubrix-ui-window.png";
    EXPECT_EQ(window.WritePng(file.string()), "");
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    std::filesystem::remove(file);
}

}  // namespace
