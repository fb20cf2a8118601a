// Pictures of the user interface: image files, platform bitmaps, platform images and the conversion of
// both into port bitmaps for the drawing layer. One body per platform: the macOS one over the system's
// images and cursors, the Windows one over GDI+ bitmaps (32-bit ARGB) and Win32 cursors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/OXLD_GraphicPortBitmap.h"

#ifdef _WIN32
namespace Gdiplus {
class Bitmap;
class Graphics;
}  // namespace Gdiplus
/// A GDI+ bitmap in 32-bit ARGB (bytes blue, green, red, alpha in memory, straight colour).
using OX_ImageRef = std::shared_ptr<Gdiplus::Bitmap>;
/// A Win32 cursor handle (HCURSOR), null for none.
using OX_CursorRef = void*;
#else
#include "macos/Cursor.h"
#include "macos/Images.h"
using OX_ImageRef = macos::ImageRef;
using OX_CursorRef = macos::CursorRef;
#endif

/// What `GetPicRefFromFile` fills.
struct ImageVariables {
    OX_ImageRef image;
    int width = 0;
    int height = 0;
};

/// Loads the picture at the UTF-8 `path`. macOS: PNG for exactly ".png" and ".PNG", JPEG for ".jpg",
/// ".JPG", ".jpeg" and ".JPEG" (the extension from the last "."). Windows: every format GDI+ reads,
/// whatever the extension. Anything else, or a missing file, gives no image and size 0.
void GetPicRefFromFile(const std::string& path, ImageVariables* variables);

/// Releases the image and clears the pointer.
void ReleaseFilePicRef(OX_ImageRef* image);

/// An image file loaded by path.
class OXLD_ImageFile {
  public:
    explicit OXLD_ImageFile(const std::string& path) { GetPicRefFromFile(path, &m_variables); }
    const OX_ImageRef& Image() const { return m_variables.image; }
    int Width() const { return m_variables.width; }
    int Height() const { return m_variables.height; }

  private:
    ImageVariables m_variables;
};

#ifndef _WIN32

/// Unlocks and disposes a platform bitmap's pixel memory when the handle is set; the handle is cleared.
void OX_ReleasePlatformBitmap(const OX_MemoryAccessInfo& allocator, PF_Handle& handle);

/// Pixel memory (host handle memory, premultiplied alpha first) with a bitmap context over it. Not copyable.
class OXLD_PlatformBitmap {
  public:
    /// Allocation failures print their message to the standard error stream and leave the bitmap empty.
    OXLD_PlatformBitmap(UIeventData& data, int width, int height);
    ~OXLD_PlatformBitmap();
    OXLD_PlatformBitmap(const OXLD_PlatformBitmap&) = delete;
    OXLD_PlatformBitmap& operator=(const OXLD_PlatformBitmap&) = delete;

    macos::BitmapContext* Context() const { return m_context.get(); }
    const std::uint8_t* Pixels() const { return m_pixels; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

  private:
    OX_MemoryAccessInfo m_allocator{};
    PF_Handle m_handle = nullptr;
    std::uint8_t* m_pixels = nullptr;
    std::unique_ptr<macos::BitmapContext> m_context;
    int m_width = 0;
    int m_height = 0;
};

#endif

/// Makes the port bitmap of the image file. macOS: drawn through a platform bitmap, premultiplied as that
/// bitmap holds it. Windows: the GDI+ bitmap's straight pixels. Nothing when the file has no image.
void CopyImageFromOXImage(OXLD_GraphicPortBitmap& bitmap, UIeventData& data, const OXLD_ImageFile& file);

/// Bits per channel of a host world: 8, 16 or 32 (float).
using OX_ColorDepth = int;

/// Copies the image file into a new host world of depth 8, 16 or 32 (bits per channel; anything else
/// makes no world), pixel by pixel in host order (macOS: keeping the platform bitmap's premultiplication;
/// Windows: straight): 8-bit as is, 16-bit (c × 32768 + 128) / 255, float c / 255. Returns the host
/// error; *world stays null when no world was made (no image, no memory). The caller disposes the world.
PF_Err OX_CopyImageFileToHostBitmap(UIeventData& data, AEGP_WorldH* world, OX_ColorDepth depth,
                                    const OXLD_ImageFile& file);

#ifndef _WIN32

/// A platform image of a fixed size with a stored colour; the cursor's picture.
class OXLD_PlatformImage {
  public:
    OXLD_PlatformImage(int width, int height);
    /// The stored colour (the pixels are not read).
    OX_RGBA GetPixel(int x, int y) const { return m_colour; }
    void SetColour(const OX_RGBA& colour) { m_colour = colour; }
    /// Copies a world of the given depth (straight colour; 16-bit channels 0..32768) into the image as
    /// premultiplied pixels, scaled over the whole image.
    void CopyFromAEWorld(const PF_LayerDef& world, OX_WorldDepth depth);
    const macos::ImageRef& Image() const { return m_image; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

  private:
    int m_width;
    int m_height;
    OX_RGBA m_colour{};
    macos::ImageRef m_image;
};

#else

/// A GDI+ bitmap of a fixed size (32-bit ARGB, straight) and the colour of the last pixel read; the
/// cursor's picture. A GDI+ call that fails leaves its status in `LastStatus` and the work goes on with
/// what was produced. Not copyable.
class OXLD_PlatformImage {
  public:
    OXLD_PlatformImage(int width, int height);
    ~OXLD_PlatformImage();
    OXLD_PlatformImage(const OXLD_PlatformImage&) = delete;
    OXLD_PlatformImage& operator=(const OXLD_PlatformImage&) = delete;

    /// Reads pixel (x, y); on success it becomes the stored colour, on failure the last one stays. Returns
    /// the stored colour (channels byte ÷ 255).
    OX_RGBA GetPixel(int x, int y) const;
    /// Copies a world of the given depth (straight colour; 16-bit channels 0..32768) into the image, world
    /// row i into image row height − 1 − i (the cursor turns it upright again), straight: 8-bit as is,
    /// float × 255 truncated, 16-bit × 255 ÷ 32768. Only the part that both share is copied.
    void CopyFromAEWorld(const PF_LayerDef& world, OX_WorldDepth depth);
    const OX_ImageRef& Image() const { return m_image; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    /// The last GDI+ status that was not Ok (0 while every call succeeded).
    int LastStatus() const { return m_lastStatus; }
    /// A GDI+ graphics object drawing on the image, made at the first call and ended with the image; null
    /// without a bitmap.
    Gdiplus::Graphics* Graphics();

  private:
    mutable OX_RGBA m_colour{0, 0, 0, 1};
    OX_ImageRef m_image;
    // Declared after the bitmap, so that it ends first.
    std::unique_ptr<Gdiplus::Graphics> m_graphics;
    mutable std::uint32_t m_colourWord = 0xFF000000u;
    int m_width;
    int m_height;
    mutable int m_lastStatus = 0;
};

#endif

/// The system cursor from a platform image. Kind 2 is the image cursor; any other the platform's plain
/// cursor (macOS the crosshair, Windows the arrow).
class OXLD_CursorHandler {
  public:
    static constexpr int kImageCursor = 2;

    OXLD_CursorHandler() = default;
    ~OXLD_CursorHandler() { Release(); }
    OXLD_CursorHandler(const OXLD_CursorHandler&) = delete;
    OXLD_CursorHandler& operator=(const OXLD_CursorHandler&) = delete;

    void Set();
    /// True when a custom cursor exists and is the current system cursor.
    bool Compare() const;
    void Hide();
    void Show();
    void Release();

    const OXLD_PlatformImage* image = nullptr;
    int cursorKind = 0;
    int hotSpotX = 0;
    int hotSpotY = 0;
    bool IsHidden() const { return m_hidden; }
    /// The cursor last set from an image (null for none).
    const OX_CursorRef& Cursor() const { return m_cursor; }

  private:
#ifdef _WIN32
    /// A Win32 cursor of `image` (colour and 1-bit mask bitmaps) with the hot spot; null without one.
    OX_CursorRef CreateCursor() const;
#endif
    OX_CursorRef m_cursor{};
    bool m_hidden = false;
};
