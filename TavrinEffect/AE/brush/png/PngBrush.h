// PNG brush tips: the image read from a brush folder, its size checked from the file's header before
// anything is decoded, placed centred in a square float texture; and the walk that lists a folder's PNG
// files. Host-free.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tavrin {

/// The largest side of a PNG brush, in pixels.
inline constexpr uint32_t kPngBrushMaxSide = 1000;

/// The width and height a PNG file's header (signature and IHDR chunk) gives; false when the bytes do
/// not begin as a PNG file does.
bool ReadPngHeaderSize(std::span<const uint8_t> file, uint32_t& width, uint32_t& height);

/// A decoded tip: 8-bit RGBA, rows packed.
struct PngBrushImage {
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
};

/// Decodes PNG file bytes to 8-bit straight RGBA (rows packed) with the image's size. False, with
/// `error` set, when the decoder fails. One body per platform (LodePNG; GDI+ on Windows).
bool DecodePng(std::span<const uint8_t> file, PngBrushImage& image, std::string& error);

/// Encodes 8-bit straight RGBA (rows packed) as the bytes of a PNG file, in memory: the caller writes them
/// as it must. False when it cannot be encoded. One body per platform (LodePNG; GDI+ on Windows).
bool EncodePng(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, std::vector<uint8_t>& file);

/// Whether a file name names a PNG brush: it ends in ".png", any case. A name that only holds ".png" (a
/// write's temporary "<name>.png.part", "notes.png.txt") names none.
bool NamesPng(std::string name);

/// Reads the file (a UTF-8 path) and decodes it to 8-bit RGBA. False, with `error` set, when it cannot be
/// read, is not a PNG file, its header gives a side over kPngBrushMaxSide (refused before decoding, whatever
/// it holds), or the decoder fails.
bool LoadPngBrushImage(const std::string& path, PngBrushImage& image, std::string& error);

/// LoadPngBrushImage's checks and decode of the file's bytes; `path` names the file in the messages.
bool DecodePngBrush(std::span<const uint8_t> file, const std::string& path, PngBrushImage& image,
                    std::string& error);

/// The square texture side of a w x h tip: max(w, h).
inline int32_t PngBrushTextureSide(uint32_t w, uint32_t h) {
    return int32_t(w > h ? w : h);
}

/// Copies the tip centred into `texture`, s x s pixels of four floats (alpha, red, green, blue), which the
/// caller cleared: image row i goes to row s/2 - h/2 + i, column j to s/2 - w/2 + j; channels / 255.
/// Rows lie `rowPixels` pixels apart (0: unpadded, s).
void PlacePngBrush(const PngBrushImage& image, float* texture, int32_t side, int32_t rowPixels = 0);

/// Appends the path of every PNG file (NamesPng) in the folder and,
/// recursively, in its subfolders whose names do not begin with "("; symbolic links to files count.
/// Returns -1 when the folder cannot be opened, else 0. POSIX only: nothing walks brush folders on Windows.
int ParseDir(const std::string& folder, std::vector<std::string>& paths);

}  // namespace tavrin
