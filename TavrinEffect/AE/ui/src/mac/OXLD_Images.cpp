// Platform bitmaps hold premultiplied pixels, bytes alpha, red, green, blue; port bitmaps blue, green,
// red, alpha. Worlds hold straight colour: 8-bit 0..255, 16-bit 0..32768, float 0..1.
#include "ui/OXLD_Images.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

#include "macos/Cursor.h"
#include "ui/MacDrawing.h"
#include "ui/UIeventData.h"

namespace {

constexpr const char* kMemoryNotAllocated = "Memory not allocated!";
constexpr const char* kContextNotCreated = "Context not created!";
constexpr std::array<const char*, 2> kPngExtensions = {".png", ".PNG"};
constexpr std::array<const char*, 4> kJpegExtensions = {".jpg", ".JPG", ".jpeg", ".JPEG"};

// The match is exact and case-sensitive, which is why each list carries both spellings.
template <std::size_t N>
bool IsOneOf(const std::string& extension, const std::array<const char*, N>& list) {
    return std::find(list.begin(), list.end(), extension) != list.end();
}

}  // namespace

void GetPicRefFromFile(const std::string& path, ImageVariables* variables) {
    *variables = ImageVariables{};
    // A path that cannot be opened for reading returns here.
    if (!std::ifstream(path, std::ios::binary)) return;
    const std::size_t dot = path.rfind('.');
    // With no dot the whole path is compared, which matches neither list, so the image stays null.
    const std::string extension = dot == std::string::npos ? path : path.substr(dot);
    macos::ImageRef image;
    if (IsOneOf(extension, kPngExtensions))
        image = macos::ImageCreateWithPNGFile(path);
    else if (IsOneOf(extension, kJpegExtensions))
        image = macos::ImageCreateWithJPEGFile(path);
    // Also reached for unrecognised extensions and for files the decoder rejects.
    if (image == nullptr) return;
    variables->image = image;
    variables->width = image->width;
    variables->height = image->height;
}

// The image drawn at (0, 0) in its own size into the bitmap, which is the event's platform context for the
// moment (the previous one is put back).
static void DrawIntoPlatformBitmap(UIeventData& data, OXLD_PlatformBitmap& bitmap,
                                   const OXLD_ImageFile& file) {
    // The previous context is saved and put back so the caller's drawing target survives the
    // redirect.
    macos::BitmapContext* previous = OX_GetDrawingContext(data);
    OX_SetDrawingContext(data, bitmap.Context());
    OX_DrawPlatformImage(data, OX_Rect{0, 0, file.Height(), file.Width()}, *file.Image());
    OX_SetDrawingContext(data, previous);
}

void ReleaseFilePicRef(OX_ImageRef* image) {
    if (image != nullptr) image->reset();
}

PF_Err OX_CopyImageFileToHostBitmap(UIeventData& data, AEGP_WorldH* world, OX_ColorDepth depth,
                                    const OXLD_ImageFile& file) {
    *world = nullptr;
    // A missing image or missing host data is not an error: success is returned with no world.
    if (file.Image() == nullptr || data.inData == nullptr) return PF_Err_NONE;
    // Only 8, 16 and 32 bits per channel are handled; other depths also return success with no
    // world.
    if (depth != 8 && depth != 16 && depth != 32) return PF_Err_NONE;
    OXLD_PlatformBitmap platform(data, file.Width(), file.Height());
    // A null context means the constructor could not allocate the pixels or create its context.
    if (platform.Context() == nullptr) return PF_Err_OUT_OF_MEMORY;
    DrawIntoPlatformBitmap(data, platform, file);
    // Platform bitmaps hold alpha first, as host worlds do.
    return OX_NewWorldFromHostBytes(data.inData, depth, file.Width(), file.Height(), platform.Pixels(),
                                    world);
}

OXLD_PlatformBitmap::OXLD_PlatformBitmap(UIeventData& data, int width, int height)
    : m_allocator{data.inData != nullptr ? data.inData->pica_basicP : nullptr} {
    // Negative dimensions count as zero, so 0 x 10 gives size 0 and no allocation; otherwise four
    // bytes per pixel.
    const auto size =
        static_cast<A_u_long>(std::max(width, 0)) * static_cast<A_u_long>(std::max(height, 0)) * 4;
    if (size == 0 || !OXLD_AllocateHandle(m_allocator, size, &m_handle)) {
        std::fputs(kMemoryNotAllocated, stderr);
        return;
    }
    // The handle stays locked for the bitmap's life so the context can draw straight into these
    // bytes.
    m_pixels = static_cast<std::uint8_t*>(OXLD_LockHandle(m_allocator, m_handle));
    m_context = macos::BitmapContext::Create(m_pixels, width, height, static_cast<std::size_t>(width) * 4);
    if (m_context == nullptr) {
        std::fputs(kContextNotCreated, stderr);
        // On failure the handle is released at once; the destructor's later release is then a
        // no-op because the handle has been nulled.
        OX_ReleasePlatformBitmap(m_allocator, m_handle);
        m_pixels = nullptr;
        return;
    }
    m_width = width;
    m_height = height;
    // Starts from a cleared bitmap, so pixels the image does not cover are not left with the
    // handle's earlier contents.
    m_context->Clear();
}

void OX_ReleasePlatformBitmap(const OX_MemoryAccessInfo& allocator, PF_Handle& handle) {
    // The null check here and the nulling below make repeated releases harmless.
    if (handle == nullptr) return;
    OXLD_UnlockHandle(allocator, handle);
    OXLD_DisposeHandle(allocator, &handle);
    handle = nullptr;
}

OXLD_PlatformBitmap::~OXLD_PlatformBitmap() {
    // The context is dropped before the handle it draws into is freed.
    m_context.reset();
    OX_ReleasePlatformBitmap(m_allocator, m_handle);
}

void CopyImageFromOXImage(OXLD_GraphicPortBitmap& bitmap, UIeventData& data, const OXLD_ImageFile& file) {
    if (file.Image() == nullptr) return;
    OXLD_PlatformBitmap platform(data, file.Width(), file.Height());
    if (platform.Context() == nullptr) return;
    DrawIntoPlatformBitmap(data, platform, file);
    std::uint8_t* pixels = bitmap.CreateMemOnly(data, file.Width(), file.Height());
    if (pixels == nullptr) return;
    // Each of width × height pixels has its four bytes reversed, turning the platform's
    // alpha-first order into the port's blue, green, red, alpha.
    ReverseToPortOrder(platform.Pixels(), pixels, static_cast<std::size_t>(file.Width()) * file.Height());
    // The platform bitmap's colour is premultiplied: the drawing suite must be told so.
    bitmap.CreateObjectWithExistingMem(data, true);
}

OXLD_PlatformImage::OXLD_PlatformImage(int width, int height) : m_width(width), m_height(height) {}

void OXLD_PlatformImage::CopyFromAEWorld(const PF_LayerDef& world, OX_WorldDepth depth) {
    // Empty or dataless worlds leave the current image unchanged.
    if (world.data == nullptr || world.width <= 0 || world.height <= 0) return;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(world.width) * world.height * 4);
    for (int y = 0; y < world.height; ++y) {
        for (int x = 0; x < world.width; ++x) {
            const auto p = OX_ReadWorldPixel(world, x, y, depth);
            std::uint8_t* out = &buffer[(static_cast<std::size_t>(y) * world.width + x) * 4];
            out[0] = OX_UnitToByte(p[0]);
            // Byte 0 holds alpha; colour channels are multiplied by alpha to match the
            // premultiplied platform layout, so red 1.0 at alpha 0.5 is stored as the byte for
            // 0.5.
            for (int c = 1; c < 4; ++c) out[c] = OX_UnitToByte(p[c] * p[0]);
        }
    }
    macos::ImageRef source = macos::ImageCreateWithBitmap(buffer.data(), world.width, world.height,
                                                          static_cast<std::size_t>(world.width) * 4);
    // The world is scaled into an m_width × m_height bitmap, which need not match the world's
    // size.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(std::max(m_width, 0)) * std::max(m_height, 0) *
                                     4);
    auto context =
        macos::BitmapContext::Create(pixels.data(), m_width, m_height, static_cast<std::size_t>(m_width) * 4);
    // If either the context or the source image failed, m_image keeps its previous value.
    if (context == nullptr || source == nullptr) return;
    context->DrawImage(0, 0, m_width, m_height, *source);
    m_image =
        macos::ImageCreateWithBitmap(pixels.data(), m_width, m_height, static_cast<std::size_t>(m_width) * 4);
}

void OXLD_CursorHandler::Set() {
    // Any cursor made by an earlier Set is dropped before a new one is created.
    Release();
    if (cursorKind == kImageCursor && image != nullptr && image->Image() != nullptr) {
        m_cursor = macos::CursorCreateWithImage(image->Image(), hotSpotX, hotSpotY);
        macos::CursorSet(m_cursor);
        return;
    }
    // Non-image cursor kinds, and image cursors with no loaded image, fall back to the crosshair.
    macos::CursorSet(macos::CrosshairCursor());
}

bool OXLD_CursorHandler::Compare() const {
    // False whenever this handler owns no cursor, for example after the crosshair fallback.
    return m_cursor != nullptr && macos::CurrentCursor() == m_cursor;
}

void OXLD_CursorHandler::Hide() {
    // Only the first Hide after a Show reaches the system; Show always calls unhide.
    if (m_hidden) return;
    macos::CursorHide();
    m_hidden = true;
}

void OXLD_CursorHandler::Show() {
    macos::CursorUnhide();
    m_hidden = false;
}

void OXLD_CursorHandler::Release() {
    m_cursor.reset();
}
