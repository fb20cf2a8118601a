// Pictures of the user interface on macOS: image files, platform bitmaps, platform images and the
// conversion of both into port bitmaps for the drawing layer.
#pragma once

#include <memory>
#include <string>

#include "macos/Cursor.h"
#include "macos/Images.h"
#include "ui/OXLD_GraphicPortBitmap.h"

/// What `GetPicRefFromFile` fills.
struct ImageVariables {
    macos::ImageRef image;
    int width = 0;
    int height = 0;
};

/// Loads the picture at `path`: PNG for exactly ".png" and ".PNG", JPEG for ".jpg", ".JPG", ".jpeg" and
/// ".JPEG" (the extension from the last "."); anything else, or a missing file, gives no image and size 0.
void GetPicRefFromFile(const std::string& path, ImageVariables* variables);

/// Releases the image and clears the pointer.
void ReleaseFilePicRef(macos::ImageRef* image);

/// An image file loaded by path.
class OXLD_ImageFile {
  public:
    explicit OXLD_ImageFile(const std::string& path) { GetPicRefFromFile(path, &m_variables); }
    const macos::ImageRef& Image() const { return m_variables.image; }
    int Width() const { return m_variables.width; }
    int Height() const { return m_variables.height; }

  private:
    ImageVariables m_variables;
};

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

/// Draws the image file into a platform bitmap and makes the port bitmap of it (premultiplied, as the
/// platform bitmap holds it). Nothing when the file has no image.
void CopyImageFromOXImage(OXLD_GraphicPortBitmap& bitmap, UIeventData& data, const OXLD_ImageFile& file);

/// Draws the image file into a platform bitmap and copies it into a new host world of depth 8, 16 or 32
/// (bits per channel; anything else makes no world), pixel by pixel in host order, keeping the platform
/// bitmap's premultiplication: 8-bit as is, 16-bit (c × 32768 + 128) / 255, float c / 255. Returns the host
/// error; *world stays null when no world was made (no image, no memory). The caller disposes the world.
PF_Err OX_CopyImageFileToHostBitmap(UIeventData& data, AEGP_WorldH* world, int depth,
                                    const OXLD_ImageFile& file);

/// World depths of `OXLD_PlatformImage::CopyFromAEWorld`.
enum class OX_WorldDepth { k8, k16, k32 };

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

/// The system cursor from a platform image. Kind 2 is the image cursor; any other the crosshair.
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
    const macos::CursorRef& Cursor() const { return m_cursor; }

  private:
    macos::CursorRef m_cursor;
    bool m_hidden = false;
};
