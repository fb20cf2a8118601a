// Pixels: 8 bits per channel. Port order is blue, green, red, alpha; host order alpha, red, green, blue.
// Float worlds hold straight colour in 0..1.
#include "ui/OXLD_GraphicPortBitmap.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ae/AEGP_SuiteHandler.h"
#include "ui/UIeventData.h"

namespace {

// Scales a 0..1 channel to a byte by truncation, clamping out-of-range values to 0 or 255.
std::uint8_t ToByte(float channel) {
    return static_cast<std::uint8_t>(std::clamp(channel * 255.0f, 0.0f, 255.0f));
}

// Without in data the allocator carries a null suite pointer.
OX_MemoryAccessInfo AllocatorOf(const UIeventData& data) {
    return {data.inData != nullptr ? data.inData->pica_basicP : nullptr};
}

}  // namespace

// Turns each 4-byte pixel from host order (alpha, red, green, blue) into port order (blue, green,
// red, alpha), so bytes {255,10,20,30} become {30,20,10,255}. Each pixel is read in full before it
// is written, so source and destination may be the same buffer.
void ReverseToPortOrder(const std::uint8_t* source, std::uint8_t* destination, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* s = source + 4 * i;
        std::uint8_t* d = destination + 4 * i;
        const std::uint8_t a = s[0], r = s[1], g = s[2], b = s[3];
        d[0] = b;
        d[1] = g;
        d[2] = r;
        d[3] = a;
    }
}

// Converts one row of float pixels straight into port byte order, without premultiplying.
void PortBitmapFillWithWorldLine(const PF_PixelFloat* source, std::uint8_t* destination, int count) {
    for (int i = 0; i < count; ++i) {
        destination[4 * i + 0] = ToByte(source[i].blue);
        destination[4 * i + 1] = ToByte(source[i].green);
        destination[4 * i + 2] = ToByte(source[i].red);
        destination[4 * i + 3] = ToByte(source[i].alpha);
    }
}

// The image is released through the suite that made it, before the pixel memory it wraps is freed.
OXLD_GraphicPortBitmap::~OXLD_GraphicPortBitmap() {
    if (m_image != nullptr && m_supplierSuite != nullptr) m_supplierSuite->ReleaseObject(m_image);
    FreeMemory();
}

// Unlocks, then disposes; m_width and m_height keep their values.
void OXLD_GraphicPortBitmap::FreeMemory() {
    if (m_handle == nullptr) return;
    OXLD_UnlockHandle(m_allocator, m_handle);
    OXLD_DisposeHandle(m_allocator, &m_handle);
    m_pixels = nullptr;
}

// Drops any earlier buffer, then allocates width × height × 4 bytes, which stay locked until
// FreeMemory. Negative sizes count as 0. A zero size or a failed allocation leaves a zero-sized
// bitmap and returns null.
std::uint8_t* OXLD_GraphicPortBitmap::CreateMemOnly(UIeventData& data, int width, int height) {
    FreeMemory();
    m_allocator = AllocatorOf(data);
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    const auto size = static_cast<A_u_long>(m_width) * static_cast<A_u_long>(m_height) * 4;
    if (size == 0 || !OXLD_AllocateHandle(m_allocator, size, &m_handle)) {
        m_width = m_height = 0;
        return nullptr;
    }
    m_pixels = static_cast<std::uint8_t*>(OXLD_LockHandle(m_allocator, m_handle));
    return m_pixels;
}

// Builds the buffer and the drawing image from host-order pixels. It does nothing on null input
// and stops without an image when allocation fails, so callers check Pixels().
void OXLD_GraphicPortBitmap::CopyMemToNewBitmap(UIeventData& data, int width, int height,
                                                const std::uint8_t* hostPixels) {
    if (hostPixels == nullptr) return;
    std::uint8_t* pixels = CreateMemOnly(data, width, height);
    if (pixels == nullptr) return;
    ReverseToPortOrder(hostPixels, pixels, static_cast<std::size_t>(m_width) * m_height);
    CreateObjectWithExistingMem(data);
}

// Needs the buffer plus a supplier and suite from the event data, and releases any earlier image
// first. The image wraps m_pixels directly with a stride of width × 4, so the buffer must outlive
// the image. The suite is kept so the destructor can release the image later.
void OXLD_GraphicPortBitmap::CreateObjectWithExistingMem(UIeventData& data, bool premultiplied) {
    if (m_pixels == nullptr || data.supplier == nullptr || data.supplierSuite == nullptr) return;
    ReleaseObjectAndRetainMem(data);
    m_supplierSuite = data.supplierSuite;
    m_premultiplied = premultiplied;
    const DRAWBOT_PixelLayout layout =
        premultiplied ? kDRAWBOT_PixelLayout_32BGR_Premul : kDRAWBOT_PixelLayout_32BGR_Straight;
    m_supplierSuite->NewImageFromBuffer(data.supplier, m_width, m_height, m_width * 4, layout, m_pixels,
                                        &m_image);
}

// Uses the event's current suite and falls back to the stored one; the pixel buffer stays
// allocated.
void OXLD_GraphicPortBitmap::ReleaseObjectAndRetainMem(UIeventData& data) {
    const DRAWBOT_SupplierSuite1* suite =
        data.supplierSuite != nullptr ? data.supplierSuite : m_supplierSuite;
    if (m_image != nullptr && suite != nullptr) suite->ReleaseObject(m_image);
    m_image = nullptr;
    m_supplierSuite = nullptr;
}

// Only a draw event with a supplier gets an image. imagesOfThisDraw lists the bitmaps already made
// for this draw, so a later call in the same draw returns the same image. The first call of a draw
// remakes the image with the stored premultiplication.
DRAWBOT_ImageRef OXLD_GraphicPortBitmap::ImageForThisDraw(UIeventData& data) {
    if (data.kind != kUIEventDraw || data.supplier == nullptr) return nullptr;
    const auto& listed = data.imagesOfThisDraw;
    if (std::find(listed.begin(), listed.end(), this) != listed.end()) return m_image;
    // An image left from an earlier draw is that draw's object: it goes before a new one is made.
    ReleaseObjectAndRetainMem(data);
    CreateObjectWithExistingMem(data, m_premultiplied);
    // Only a bitmap that actually got an image is listed, so a failed creation is tried again on
    // the next call.
    if (m_image != nullptr) data.imagesOfThisDraw.push_back(this);
    return m_image;
}

// Zeroes every channel, alpha included.
void OXLD_GraphicPortBitmap::ClearBuffer() {
    if (m_pixels != nullptr) std::memset(m_pixels, 0, static_cast<std::size_t>(m_width) * m_height * 4);
}

// Copies a float world into the buffer with the world's top-left corner at (x, y), clipping on
// every side. For example, x = -3 skips the world's first 3 columns and writes from column 0, with
// columns = min(world.width - 3, m_width). Source rows are stepped by rowbytes, because a world
// row may be padded.
void OXLD_GraphicPortBitmap::FillWithWorld(const PF_LayerDef& world, int x, int y) {
    if (m_pixels == nullptr || world.data == nullptr) return;
    const int sourceColumn = std::max(-x, 0);
    const int sourceRow = std::max(-y, 0);
    const int destinationColumn = std::max(x, 0);
    const int destinationRow = std::max(y, 0);
    // Clamping at 0 means a world lying wholly outside the bitmap writes nothing.
    const int columns =
        std::clamp(std::min(world.width - sourceColumn, m_width - destinationColumn), 0, m_width);
    const int rows = std::clamp(std::min(world.height - sourceRow, m_height - destinationRow), 0, m_height);
    for (int r = 0; r < rows; ++r) {
        const auto* sourceLine =
            reinterpret_cast<const PF_PixelFloat*>(static_cast<const std::uint8_t*>(world.data) +
                                                   static_cast<std::size_t>(sourceRow + r) * world.rowbytes) +
            sourceColumn;
        std::uint8_t* destinationLine =
            m_pixels + (static_cast<std::size_t>(destinationRow + r) * m_width + destinationColumn) * 4;
        PortBitmapFillWithWorldLine(sourceLine, destinationLine, columns);
    }
}

// Makes a caller-owned bitmap of one solid colour. The colour is built once in host order,
// repeated over a host buffer and then converted. Returns null for a non-positive size or when no
// pixel memory could be had.
OXLD_GraphicPortBitmap* CreatePortImageFromColor(UIeventData& data, const OX_RGBA& colour, int width,
                                                 int height) {
    if (width <= 0 || height <= 0) return nullptr;
    auto bitmap = std::make_unique<OXLD_GraphicPortBitmap>();
    // Clamps to 0..1 before scaling and then truncates, so 0.5 becomes 127.
    const auto trunc255 = [](float c) {
        return static_cast<std::uint8_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f);
    };
    const std::uint8_t host[4] = {trunc255(colour.alpha), trunc255(colour.red), trunc255(colour.green),
                                  trunc255(colour.blue)};
    std::vector<std::uint8_t> hostPixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < hostPixels.size(); i += 4) std::memcpy(&hostPixels[i], host, 4);
    bitmap->CopyMemToNewBitmap(data, width, height, hostPixels.data());
    if (bitmap->Pixels() == nullptr) return nullptr;
    return bitmap.release();
}

// Samples nearest-neighbour at pixel centres: output row y reads world row
// floor((2y+1)·world.height/(2·height)). Scaling a 100-row world to 10 rows, row 0 reads row 5 and
// row 9 reads row 95. Columns are picked the same way, the output is in host order, and the
// products are computed in 64 bits.
void ScaledWorldRowToHostBytes(const PF_LayerDef& world, int width, int height, int y, std::uint8_t* out) {
    const int sy = int((std::int64_t(y) * 2 + 1) * world.height / (std::int64_t(height) * 2));
    const auto* row = reinterpret_cast<const PF_PixelFloat*>(static_cast<const std::uint8_t*>(world.data) +
                                                             static_cast<std::size_t>(sy) * world.rowbytes);
    for (int x = 0; x < width; ++x) {
        const int sx = int((std::int64_t(x) * 2 + 1) * world.width / (std::int64_t(width) * 2));
        const PF_PixelFloat& p = row[sx];
        std::uint8_t* o = out + static_cast<std::size_t>(x) * 4;
        o[0] = ToByte(p.alpha), o[1] = ToByte(p.red), o[2] = ToByte(p.green), o[3] = ToByte(p.blue);
    }
}

// Makes a caller-owned bitmap of the world scaled to width × height. Returns null for a
// non-positive size, an empty world or a failed allocation.
OXLD_GraphicPortBitmap* CreatePortImageFromWorld(UIeventData& data, const PF_LayerDef& world, int width,
                                                 int height) {
    if (width <= 0 || height <= 0 || world.data == nullptr || world.width <= 0 || world.height <= 0)
        return nullptr;
    std::vector<std::uint8_t> hostPixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        ScaledWorldRowToHostBytes(world, width, height, y,
                                  &hostPixels[static_cast<std::size_t>(y) * width * 4]);
    auto bitmap = std::make_unique<OXLD_GraphicPortBitmap>();
    bitmap->CopyMemToNewBitmap(data, width, height, hostPixels.data());
    if (bitmap->Pixels() == nullptr) return nullptr;
    return bitmap.release();
}

// Makes a drawing image over new memory holding the source handle's width × height host-order
// pixels in port order. The image and *portMemory both go back to the caller, who returns them
// through OX_ReleasePortBitmap. The new memory stays locked while the image uses it.
DRAWBOT_ImageRef OX_CopyToNewPortImage(UIeventData& data, int width, int height, PF_Handle source,
                                       PF_Handle* portMemory) {
    *portMemory = nullptr;
    if (source == nullptr || width <= 0 || height <= 0 || data.supplier == nullptr ||
        data.supplierSuite == nullptr)
        return nullptr;
    const OX_MemoryAccessInfo allocator = AllocatorOf(data);
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    PF_Handle memory = nullptr;
    if (!OXLD_AllocateHandle(allocator, A_u_long(pixels * 4), &memory)) return nullptr;
    auto* port = static_cast<std::uint8_t*>(OXLD_LockHandle(allocator, memory));
    ReverseToPortOrder(static_cast<const std::uint8_t*>(OXLD_LockHandle(allocator, source)), port, pixels);
    OXLD_UnlockHandle(allocator, source);
    DRAWBOT_ImageRef image = nullptr;
    data.supplierSuite->NewImageFromBuffer(data.supplier, width, height, width * 4,
                                           kDRAWBOT_PixelLayout_32BGR_Straight, port, &image);
    *portMemory = memory;
    return image;
}

// Releases the image first, then unlocks and disposes the memory it wrapped; either one may be
// null.
void OX_ReleasePortBitmap(UIeventData& data, DRAWBOT_ImageRef image, PF_Handle portMemory) {
    if (image != nullptr && data.supplierSuite != nullptr) data.supplierSuite->ReleaseObject(image);
    if (portMemory == nullptr) return;
    const OX_MemoryAccessInfo allocator = AllocatorOf(data);
    OXLD_UnlockHandle(allocator, portMemory);
    OXLD_DisposeHandle(allocator, &portMemory);
}

namespace {

// Writes the same pixel across every row, stepping by rowbytes.
template <class Pixel>
void FillWorldRows(const PF_LayerDef& layer, const Pixel& value) {
    for (A_long y = 0; y < layer.height; ++y) {
        auto* row = reinterpret_cast<Pixel*>(static_cast<std::uint8_t*>(layer.data) +
                                             static_cast<std::size_t>(y) * layer.rowbytes);
        std::fill(row, row + layer.width, value);
    }
}

// The colour at the world's depth: 8-bit trunc(× 255), 16-bit trunc(× 32768), float as given.
void FillWorld(const PF_LayerDef& layer, AEGP_WorldType type, const PF_PixelFloat& c) {
    // Each channel is clamped to 0..1 and scaled, then truncated by the cast, so 0.5 at 16 bits
    // gives 16384.
    const auto scaled = [](float v, float full) { return std::clamp(v, 0.0f, 1.0f) * full; };
    if (type == AEGP_WorldType_8)
        FillWorldRows(layer, PF_Pixel{A_u_char(scaled(c.alpha, 255)), A_u_char(scaled(c.red, 255)),
                                      A_u_char(scaled(c.green, 255)), A_u_char(scaled(c.blue, 255))});
    else if (type == AEGP_WorldType_16)
        FillWorldRows(layer, PF_Pixel16{A_u_short(scaled(c.alpha, 32768)), A_u_short(scaled(c.red, 32768)),
                                        A_u_short(scaled(c.green, 32768)), A_u_short(scaled(c.blue, 32768))});
    else
        FillWorldRows(layer, c);
}

}  // namespace

// Makes a world of the given type and fills out its effect-world view. If that fill-out fails, the
// world is disposed and *world stays null. On success the caller owns *world, and with a null
// colour the pixels are left as the host made them.
PF_Err OX_CreateWrapAndFillAEWorld(PF_InData* in_data, AEGP_WorldType type, int width, int height,
                                   const PF_PixelFloat* colour, AEGP_WorldH* world, PF_LayerDef* layer) {
    *world = nullptr;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const auto& worlds = suites.Get<AEGP_WorldSuite3>();
    AEGP_WorldH made = nullptr;
    if (PF_Err err = worlds.AEGP_New(0, type, width, height, &made)) return err;
    if (PF_Err err = worlds.AEGP_FillOutPFEffectWorld(made, layer)) {
        worlds.AEGP_Dispose(made);
        return err;
    }
    *world = made;
    if (colour != nullptr) FillWorld(*layer, type, *colour);
    return PF_Err_NONE;
}

namespace {

// Any depth other than 8, 16 or 32 gives NONE.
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

// One host-order pixel (alpha, red, green, blue bytes) at the world's depth.
void StoreHostPixel(void* row, int x, AEGP_WorldType type, const std::uint8_t* p) {
    // Rounds to nearest on the 0..32768 scale: 255 maps to 32768, and 128 maps to
    // (128·32768+128)/255 = 16448.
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

// Builds a caller-owned world from width × height × 4 host-order bytes. An unknown depth or a null
// input returns no error but leaves *world null, so callers must check it.
PF_Err OX_NewWorldFromHostBytes(PF_InData* in_data, int depth, int width, int height,
                                const std::uint8_t* hostBytes, AEGP_WorldH* world) {
    *world = nullptr;
    const AEGP_WorldType type = WorldTypeOfDepth(depth);
    if (type == AEGP_WorldType_NONE || in_data == nullptr || hostBytes == nullptr) return PF_Err_NONE;
    PF_LayerDef layer{};
    if (PF_Err err = OX_CreateWrapAndFillAEWorld(in_data, type, width, height, nullptr, world, &layer))
        return err;
    for (int y = 0; y < height; ++y) {
        void* row = static_cast<std::uint8_t*>(layer.data) + static_cast<std::size_t>(y) * layer.rowbytes;
        for (int x = 0; x < width; ++x)
            StoreHostPixel(row, x, type, hostBytes + (static_cast<std::size_t>(y) * width + x) * 4);
    }
    return PF_Err_NONE;
}

// Returns alpha, red, green and blue in 0..1: 8 bits over 255, 16 bits over 32768, and float as
// stored. There is no bounds check, so x and y must lie inside the world.
std::array<float, 4> OX_ReadWorldPixel(const PF_LayerDef& world, int x, int y, OX_WorldDepth depth) {
    constexpr float kMax16 = 32768.0f;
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
        // Any depth other than 8 or 16 reads as float.
        default: {
            const auto& p = reinterpret_cast<const PF_PixelFloat*>(row)[x];
            return {p.alpha, p.red, p.green, p.blue};
        }
    }
}

// Maps 0..1 to a byte by truncation; values above 1 give 255.
std::uint8_t OX_UnitToByte(float value) {
    // NaN compares false both ways and would pass the clamp: it reads as 0.
    if (!(value > 0.0f)) return 0;
    return static_cast<std::uint8_t>(std::min(value, 1.0f) * 255.0f);
}
