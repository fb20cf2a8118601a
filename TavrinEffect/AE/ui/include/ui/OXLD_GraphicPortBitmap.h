#pragma once

#include <array>
#include <cstdint>

#include "ae/AEGP_RenderSuites.h"
#include "ae/AE_Drawbot.h"
#include "ae/AE_Effect.h"
#include "foundation/OXLD_Memory_Handler.h"
#include "ui/UITypes.h"

struct UIeventData;

/// Pixels in port order (blue, green, red, alpha per pixel, 8 bits each) in host handle memory, and the
/// DRAWBOT image made of them. The image is the supplier's object of the draw event that made it; the
/// pixel memory outlives it (`ReleaseObjectAndRetainMem`, `CreateObjectWithExistingMem`). Not copyable.
class OXLD_GraphicPortBitmap {
  public:
    OXLD_GraphicPortBitmap() = default;
    ~OXLD_GraphicPortBitmap();
    OXLD_GraphicPortBitmap(const OXLD_GraphicPortBitmap&) = delete;
    OXLD_GraphicPortBitmap& operator=(const OXLD_GraphicPortBitmap&) = delete;

    /// Allocates and locks width × height × 4 bytes; returns the pixels (null on failure).
    std::uint8_t* CreateMemOnly(UIeventData& data, int width, int height);
    /// Copies width × height host-order pixels (alpha, red, green, blue) into new memory in port order and
    /// makes the DRAWBOT image of them (straight colour, as host worlds hold it).
    void CopyMemToNewBitmap(UIeventData& data, int width, int height, const std::uint8_t* hostPixels);
    /// Makes the DRAWBOT image over the bitmap's own memory. `premultiplied` says what the pixels hold.
    void CreateObjectWithExistingMem(UIeventData& data, bool premultiplied = false);
    /// Releases the DRAWBOT image through the event's supplier suite; the pixel memory stays.
    void ReleaseObjectAndRetainMem(UIeventData& data);
    /// For a bitmap kept across draws: makes its DRAWBOT image for the event's draw (when it has none)
    /// over its memory, to be released at the end of that draw, so that it never holds an object or a
    /// suite of a finished draw. Returns the image (null outside a draw).
    DRAWBOT_ImageRef ImageForThisDraw(UIeventData& data);
    /// Zeroes the pixels.
    void ClearBuffer();
    /// Copies a 32-bit float world (straight colour) into the bitmap with the world's top-left corner at
    /// (x, y); what falls outside the bitmap is skipped.
    void FillWithWorld(const PF_LayerDef& world, int x, int y);

    DRAWBOT_ImageRef Image() const { return m_image; }
    std::uint8_t* Pixels() const { return m_pixels; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

  private:
    void FreeMemory();

    PF_Handle m_handle = nullptr;
    std::uint8_t* m_pixels = nullptr;
    DRAWBOT_ImageRef m_image = nullptr;
    const DRAWBOT_SupplierSuite1* m_supplierSuite = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_premultiplied = false;
    OX_MemoryAccessInfo m_allocator{};
};

/// A new bitmap of the size filled with the colour (each byte trunc(channel × 255), straight), with its
/// DRAWBOT image when the event draws. Null when memory cannot be had.
OXLD_GraphicPortBitmap* CreatePortImageFromColor(UIeventData& data, const OX_RGBA& colour, int width,
                                                 int height);

/// Pixel kernels (8 bits per channel). Host order is alpha, red, green, blue; port order blue, green, red,
/// alpha: converting reverses the four bytes of each pixel.
void ReverseToPortOrder(const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels);
/// One row of a straight float world into port order: each channel × 255, clamped to 0..255, truncated.
void PortBitmapFillWithWorldLine(const PF_PixelFloat* source, std::uint8_t* destination, int count);

/// A new bitmap of a 32-bit float world (straight colour) at width × height, the world scaled to that size
/// (nearest pixel, as the host's copy routine scales) when its size differs: each channel × 255, clamped,
/// truncated; with its DRAWBOT image when the event draws. Null for an empty size or world, or without
/// memory.
OXLD_GraphicPortBitmap* CreatePortImageFromWorld(UIeventData& data, const PF_LayerDef& world, int width,
                                                 int height);
/// One row y of a float world scaled nearest-pixel to width × height, into host-order bytes.
void ScaledWorldRowToHostBytes(const PF_LayerDef& world, int width, int height, int y, std::uint8_t* out);

/// Copies width × height pixels of host or platform order (alpha first) from `source` into new handle
/// memory in port order and makes the DRAWBOT image over it (straight colour). The memory handle goes to
/// *portMemory; both are given back with OX_ReleasePortBitmap. Null (nothing kept) when the event does
/// not draw or memory cannot be had.
DRAWBOT_ImageRef OX_CopyToNewPortImage(UIeventData& data, int width, int height, PF_Handle source,
                                       PF_Handle* portMemory);
/// Releases the DRAWBOT image and the pixel memory under it (either may be null).
void OX_ReleasePortBitmap(UIeventData& data, DRAWBOT_ImageRef image, PF_Handle portMemory);

/// A host world (type 1 8-bit, 2 16-bit, 3 float) of the size with its layer description; with a colour
/// (straight floats) every pixel is filled with it: 8-bit trunc(× 255), 16-bit trunc(× 32768), float as
/// given. Returns the host error; *world stays null when none was made. The caller disposes the world.
PF_Err OX_CreateWrapAndFillAEWorld(PF_InData* in_data, AEGP_WorldType type, int width, int height,
                                   const PF_PixelFloat* colour, AEGP_WorldH* world, PF_LayerDef* layer);

/// A new host world of depth 8, 16 or 32 bits per channel filled from width × height host-order bytes
/// (alpha, red, green, blue): 8-bit as is, 16-bit (c × 32768 + 128) / 255, float c / 255. Another depth
/// makes no world and is no error. Returns the host error; *world stays null when none was made. The
/// caller disposes the world.
PF_Err OX_NewWorldFromHostBytes(PF_InData* in_data, int depth, int width, int height,
                                const std::uint8_t* hostBytes, AEGP_WorldH* world);

/// World depths of `OXLD_PlatformImage::CopyFromAEWorld`. The caller names the depth: row bytes may be
/// padded, so bytes per pixel cannot be told from them.
enum class OX_WorldDepth { k8, k16, k32 };

/// Pixel (x, y) of a world of the depth as straight floats 0..1 in the order alpha, red, green, blue
/// (16-bit channels ÷ 32768). The caller keeps (x, y) inside the world.
std::array<float, 4> OX_ReadWorldPixel(const PF_LayerDef& world, int x, int y, OX_WorldDepth depth);
/// trunc(clamp(value, 0, 1) × 255).
std::uint8_t OX_UnitToByte(float value);
