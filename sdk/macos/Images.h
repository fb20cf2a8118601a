#pragma once
// Images and bitmap contexts: decoding picture files, 32-bit bitmap contexts in the generic RGB colour
// space with premultiplied alpha first (bytes alpha, red, green, blue), drawing an image into one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace macos {

/// A decoded picture: width × height pixels, bytes alpha, red, green, blue, premultiplied.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};
using ImageRef = std::shared_ptr<const Image>;

/// Decodes a PNG file; null when the file is missing or not a PNG.
ImageRef ImageCreateWithPNGFile(const std::string& path);
/// Decodes a JPEG file (opaque pixels); null when the file is missing, not a JPEG or damaged.
ImageRef ImageCreateWithJPEGFile(const std::string& path);
/// An image over a copy of premultiplied alpha-first pixels with the given row bytes; null for a bad size.
ImageRef ImageCreateWithBitmap(const std::uint8_t* data, int width, int height, std::size_t rowBytes);

/// A bitmap context over caller memory (8 bits per channel, premultiplied alpha first). The memory must
/// outlive the context.
class BitmapContext {
  public:
    /// Null when the size or row bytes cannot hold the pixels.
    static std::unique_ptr<BitmapContext> Create(std::uint8_t* data, int width, int height,
                                                 std::size_t rowBytes);

    /// Sets every pixel to transparent black.
    void Clear();
    /// Draws the image scaled into the rectangle (source over; nearest pixel).
    void DrawImage(int x, int y, int width, int height, const Image& image);
    int Width() const { return m_width; }
    int Height() const { return m_height; }

  private:
    BitmapContext(std::uint8_t* data, int width, int height, std::size_t rowBytes)
        : m_data(data), m_width(width), m_height(height), m_rowBytes(rowBytes) {}

    std::uint8_t* m_data;
    int m_width;
    int m_height;
    std::size_t m_rowBytes;
};

}  // namespace macos
