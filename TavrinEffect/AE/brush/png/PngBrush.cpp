/*
 * Reads PNG brush tips and places them in textures. LoadPngBrushImage reads only the 24 header
 * bytes first and refuses anything that is not a PNG before reading the rest. DecodePngBrush then
 * checks the header again on the whole file, refuses a side over kPngBrushMaxSide before decoding,
 * and accepts the decoded image only when its size matches the header. PlacePngBrush turns the
 * 8-bit RGBA rows into centred four-float pixels of a square texture.
 */
#include "PngBrush.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "foundation/OX_InputFile.h"

namespace tavrin {

namespace {

// The eight bytes every PNG file begins with.
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Width sits at bytes 16..19 and height at bytes 20..23, after the 8 signature bytes, the 4-byte
// chunk length and the 4-byte chunk type.
constexpr size_t kIhdrEnd = 24;  // signature, chunk length, "IHDR", width, height

// Most significant byte first, as PNG stores integers; the caller must guarantee at + 4 <= size,
// which the kIhdrEnd check does here.
uint32_t BigEndian32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
           uint32_t(bytes[at + 3]);
}

constexpr std::string_view kPngBrushExtension = ".png";

// Far above any tip of kPngBrushMaxSide pixels a side, however poorly compressed.
constexpr uint64_t kMaxPngBrushFileBytes = uint64_t(64) << 20;

}  // namespace

// Taken by value so lowercasing leaves the caller's string alone: "Tip.PNG" matches,
// "tip.png.part" does not.
bool NamesPng(std::string name) {
    // Each char goes through unsigned char so std::tolower never sees a negative value.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.ends_with(kPngBrushExtension);
}

// The size test comes first so neither memcmp nor BigEndian32 reads past a short span; bytes
// 12..15 must be the IHDR chunk type.
bool ReadPngHeaderSize(std::span<const uint8_t> file, uint32_t& width, uint32_t& height) {
    if (file.size() < kIhdrEnd || std::memcmp(file.data(), kPngSignature, 8) != 0 ||
        std::memcmp(file.data() + 12, "IHDR", 4) != 0)
        return false;
    // For example, bytes 00 00 03 E8 give a width of 1000.
    width = BigEndian32(file, 16);
    height = BigEndian32(file, 20);
    return true;
}

bool LoadPngBrushImage(const std::string& path, PngBrushImage& image, std::string& error) {
    OX_InputFile input(path, kMaxPngBrushFileBytes, "PNG file");
    std::vector<uint8_t> file;
    uint32_t w = 0, h = 0;
    // The header first: a large file that is no PNG is refused before the rest is read.
    if (!input.Read(kIhdrEnd, file)) return error = path + ": " + input.Error(), false;
    // The sizes found here are not used; DecodePngBrush reads them again from the full bytes.
    if (!ReadPngHeaderSize(file, w, h)) return error = "not a PNG file: " + path, false;
    if (!input.ReadRest(file)) return error = path + ": " + input.Error(), false;
    // DecodePngBrush reads the header from the start of `file`, so `file` must hold the whole
    // file.
    return DecodePngBrush(file, path, image, error);
}

bool DecodePngBrush(std::span<const uint8_t> file, const std::string& path, PngBrushImage& image,
                    std::string& error) {
    uint32_t w = 0, h = 0;
    // Repeated here because this function may also be called directly with bytes that never passed
    // LoadPngBrushImage.
    if (!ReadPngHeaderSize(file, w, h)) return error = "not a PNG file: " + path, false;
    // Checked before decoding: a header may claim a size whose pixels would exhaust memory.
    if (w > kPngBrushMaxSide || h > kPngBrushMaxSide)
        return error = std::to_string(w) + " x " + std::to_string(h) + " is larger than a brush may be",
               false;
    image = PngBrushImage{};
    // A failed decode leaves the image empty rather than partly filled.
    if (!DecodePng(file, image, error)) return image = PngBrushImage{}, false;
    // The size limit was checked on the header's values, so a decoded size that differs from them
    // is refused.
    if (image.width != w || image.height != h)
        return image = PngBrushImage{}, error = "the image does not match its header", false;
    return true;
}

void PlacePngBrush(const PngBrushImage& image, float* texture, int32_t side, int32_t rowPixels) {
    // For side 10 and a 4 x 7 tip, top = 5 - 3 = 2 and left = 5 - 2 = 3. With side = max(w, h)
    // from PngBrushTextureSide, the tip fits.
    const int32_t top = side / 2 - int32_t(image.height) / 2, left = side / 2 - int32_t(image.width) / 2;
    // A rowPixels of zero or less means unpadded rows of `side` pixels.
    const size_t stride = size_t(rowPixels > 0 ? rowPixels : side);
    for (uint32_t i = 0; i < image.height; ++i) {
        const uint8_t* in = image.rgba.data() + size_t(i) * image.width * 4;
        // Offsets count floats: four per pixel, so (row * stride + column) * 4.
        float* out = texture + (size_t(top + int32_t(i)) * stride + size_t(left)) * 4;
        for (uint32_t j = 0; j < image.width; ++j, in += 4, out += 4) {
            // RGBA bytes become alpha, red, green, blue floats, straight and not premultiplied:
            // 255 gives 1.0 and 0 gives 0.0.
            out[0] = float(double(in[3]) / 255.0);
            out[1] = float(double(in[0]) / 255.0);
            out[2] = float(double(in[1]) / 255.0);
            out[3] = float(double(in[2]) / 255.0);
        }
    }
}

}  // namespace tavrin
