// Platform bitmaps hold premultiplied pixels, bytes alpha, red, green, blue; port bitmaps blue, green,
// red, alpha. Worlds hold straight colour: 8-bit 0..255, 16-bit 0..32768, float 0..1.
#include "ui/OXLD_Images.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

#include "ae/AEGP_SuiteHandler.h"
#include "macos/Cursor.h"
#include "ui/MacDrawing.h"
#include "ui/UIeventData.h"

namespace {

constexpr const char* kMemoryNotAllocated = "Memory not allocated!";
constexpr const char* kContextNotCreated = "Context not created!";
constexpr std::array<const char*, 2> kPngExtensions = {".png", ".PNG"};
constexpr std::array<const char*, 4> kJpegExtensions = {".jpg", ".JPG", ".jpeg", ".JPEG"};
constexpr float kMax16 = 32768.0f;

template <std::size_t N>
bool IsOneOf(const std::string& extension, const std::array<const char*, N>& list) {
    return std::find(list.begin(), list.end(), extension) != list.end();
}

// One pixel of the world as straight floats 0..1 (alpha, red, green, blue).
std::array<float, 4> ReadPixel(const PF_LayerDef& world, int x, int y, OX_WorldDepth depth) {
    const auto* row =
        static_cast<const std::uint8_t*>(world.data) + static_cast<std::size_t>(y) * world.rowbytes;
    switch (depth) {
        case OX_WorldDepth::k8: {
            const auto& p = reinterpret_cast<const PF_Pixel*>(row)[x];
            return {p.alpha / 255.0f, p.red / 255.0f, p.green / 255.0f, p.blue / 255.0f};
        }
        case OX_WorldDepth::k16: {
            const auto& p = reinterpret_cast<const PF_Pixel16*>(row)[x];
            return {p.alpha / kMax16, p.red / kMax16, p.green / kMax16, p.blue / kMax16};
        }
        default: {
            const auto& p = reinterpret_cast<const PF_PixelFloat*>(row)[x];
            return {p.alpha, p.red, p.green, p.blue};
        }
    }
}

std::uint8_t Byte(float value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

}  // namespace

void GetPicRefFromFile(const std::string& path, ImageVariables* variables) {
    *variables = ImageVariables{};
    if (!std::ifstream(path, std::ios::binary)) return;
    const std::size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? path : path.substr(dot);
    macos::ImageRef image;
    if (IsOneOf(extension, kPngExtensions))
        image = macos::ImageCreateWithPNGFile(path);
    else if (IsOneOf(extension, kJpegExtensions))
        image = macos::ImageCreateWithJPEGFile(path);
    if (image == nullptr) return;
    variables->image = image;
    variables->width = image->width;
    variables->height = image->height;
}

// The image drawn at (0, 0) in its own size into the bitmap, which is the event's platform context for the
// moment (the previous one is put back).
static void DrawIntoPlatformBitmap(UIeventData& data, OXLD_PlatformBitmap& bitmap,
                                   const OXLD_ImageFile& file) {
    macos::BitmapContext* previous = OX_GetDrawingContext(data);
    OX_SetDrawingContext(data, bitmap.Context());
    OX_DrawPlatformImage(data, OX_Rect{0, 0, file.Height(), file.Width()}, *file.Image());
    OX_SetDrawingContext(data, previous);
}

void ReleaseFilePicRef(macos::ImageRef* image) {
    if (image != nullptr) image->reset();
}

namespace {

AEGP_WorldType WorldTypeOfDepth(int depth) {
    switch (depth) {
        case 8:
            return AEGP_WorldType_8;
        case 16:
            return AEGP_WorldType_16;
        case 32:
            return AEGP_WorldType_32;
        default:
            return AEGP_WorldType_NONE;
    }
}

// One platform pixel (alpha, red, green, blue bytes) at the world's depth.
void StoreHostPixel(void* row, int x, AEGP_WorldType type, const std::uint8_t* p) {
    const auto to16 = [](std::uint8_t c) { return A_u_short((c * 32768 + 128) / 255); };
    const auto toFloat = [](std::uint8_t c) { return float(c) / 255.0f; };
    if (type == AEGP_WorldType_8)
        static_cast<PF_Pixel*>(row)[x] = PF_Pixel{p[0], p[1], p[2], p[3]};
    else if (type == AEGP_WorldType_16)
        static_cast<PF_Pixel16*>(row)[x] = PF_Pixel16{to16(p[0]), to16(p[1]), to16(p[2]), to16(p[3])};
    else
        static_cast<PF_PixelFloat*>(row)[x] =
            PF_PixelFloat{toFloat(p[0]), toFloat(p[1]), toFloat(p[2]), toFloat(p[3])};
}

}  // namespace

PF_Err OX_CopyImageFileToHostBitmap(UIeventData& data, AEGP_WorldH* world, int depth,
                                    const OXLD_ImageFile& file) {
    *world = nullptr;
    const AEGP_WorldType type = WorldTypeOfDepth(depth);
    if (file.Image() == nullptr || type == AEGP_WorldType_NONE || data.inData == nullptr) return PF_Err_NONE;
    OXLD_PlatformBitmap platform(data, file.Width(), file.Height());
    if (platform.Context() == nullptr) return PF_Err_OUT_OF_MEMORY;
    DrawIntoPlatformBitmap(data, platform, file);
    AEGP_SuiteHandler suites(data.inData->pica_basicP);
    const auto& worlds = suites.Get<AEGP_WorldSuite3>();
    AEGP_WorldH made = nullptr;
    if (PF_Err err = worlds.AEGP_New(0, type, file.Width(), file.Height(), &made)) return err;
    PF_EffectWorld layer{};
    if (PF_Err err = worlds.AEGP_FillOutPFEffectWorld(made, &layer)) {
        worlds.AEGP_Dispose(made);
        return err;
    }
    for (int y = 0; y < file.Height(); ++y) {
        void* row = static_cast<std::uint8_t*>(layer.data) + static_cast<std::size_t>(y) * layer.rowbytes;
        for (int x = 0; x < file.Width(); ++x)
            StoreHostPixel(row, x, type,
                           platform.Pixels() + (static_cast<std::size_t>(y) * file.Width() + x) * 4);
    }
    *world = made;
    return PF_Err_NONE;
}

OXLD_PlatformBitmap::OXLD_PlatformBitmap(UIeventData& data, int width, int height)
    : m_allocator{data.inData != nullptr ? data.inData->pica_basicP : nullptr} {
    const auto size =
        static_cast<A_u_long>(std::max(width, 0)) * static_cast<A_u_long>(std::max(height, 0)) * 4;
    if (size == 0 || !OXLD_AllocateHandle(m_allocator, size, &m_handle)) {
        std::fputs(kMemoryNotAllocated, stderr);
        return;
    }
    m_pixels = static_cast<std::uint8_t*>(OXLD_LockHandle(m_allocator, m_handle));
    m_context = macos::BitmapContext::Create(m_pixels, width, height, static_cast<std::size_t>(width) * 4);
    if (m_context == nullptr) {
        std::fputs(kContextNotCreated, stderr);
        OXLD_UnlockHandle(m_allocator, m_handle);
        OXLD_DisposeHandle(m_allocator, &m_handle);
        m_pixels = nullptr;
        return;
    }
    m_width = width;
    m_height = height;
    m_context->Clear();
}

OXLD_PlatformBitmap::~OXLD_PlatformBitmap() {
    m_context.reset();
    if (m_handle == nullptr) return;
    OXLD_UnlockHandle(m_allocator, m_handle);
    OXLD_DisposeHandle(m_allocator, &m_handle);
}

void CopyImageFromOXImage(OXLD_GraphicPortBitmap& bitmap, UIeventData& data, const OXLD_ImageFile& file) {
    if (file.Image() == nullptr) return;
    OXLD_PlatformBitmap platform(data, file.Width(), file.Height());
    if (platform.Context() == nullptr) return;
    DrawIntoPlatformBitmap(data, platform, file);
    std::uint8_t* pixels = bitmap.CreateMemOnly(data, file.Width(), file.Height());
    if (pixels == nullptr) return;
    ReverseToPortOrder(platform.Pixels(), pixels, static_cast<std::size_t>(file.Width()) * file.Height());
    // The platform bitmap's colour is premultiplied: the drawing suite must be told so.
    bitmap.CreateObjectWithExistingMem(data, true);
}

OXLD_PlatformImage::OXLD_PlatformImage(int width, int height) : m_width(width), m_height(height) {}

void OXLD_PlatformImage::CopyFromAEWorld(const PF_LayerDef& world, OX_WorldDepth depth) {
    if (world.data == nullptr || world.width <= 0 || world.height <= 0) return;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(world.width) * world.height * 4);
    for (int y = 0; y < world.height; ++y) {
        for (int x = 0; x < world.width; ++x) {
            const auto p = ReadPixel(world, x, y, depth);
            std::uint8_t* out = &buffer[(static_cast<std::size_t>(y) * world.width + x) * 4];
            out[0] = Byte(p[0]);
            for (int c = 1; c < 4; ++c) out[c] = Byte(p[c] * p[0]);
        }
    }
    macos::ImageRef source = macos::ImageCreateWithBitmap(buffer.data(), world.width, world.height,
                                                          static_cast<std::size_t>(world.width) * 4);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(std::max(m_width, 0)) * std::max(m_height, 0) *
                                     4);
    auto context =
        macos::BitmapContext::Create(pixels.data(), m_width, m_height, static_cast<std::size_t>(m_width) * 4);
    if (context == nullptr || source == nullptr) return;
    context->DrawImage(0, 0, m_width, m_height, *source);
    m_image =
        macos::ImageCreateWithBitmap(pixels.data(), m_width, m_height, static_cast<std::size_t>(m_width) * 4);
}

void OXLD_CursorHandler::Set() {
    Release();
    if (cursorKind == kImageCursor && image != nullptr && image->Image() != nullptr) {
        m_cursor = macos::CursorCreateWithImage(image->Image(), hotSpotX, hotSpotY);
        macos::CursorSet(m_cursor);
        return;
    }
    macos::CursorSet(macos::CrosshairCursor());
}

bool OXLD_CursorHandler::Compare() const {
    return m_cursor != nullptr && macos::CurrentCursor() == m_cursor;
}

void OXLD_CursorHandler::Hide() {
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
