/*
 * Loads PNG and JPEG files and raw bitmaps into Image, whose pixels hold four bytes each: alpha
 * first, then red, green and blue premultiplied by alpha. A failed or empty decode returns
 * nullptr. BitmapContext wraps caller-owned memory in the same layout and composites images into
 * it with clipping and nearest-neighbour scaling.
 */
#include "macos/Images.h"

#include <lodepng.h>
// libjpeg's header needs the standard I/O declarations first.
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace macos {

// Reorders lodepng's RGBA output to alpha-first and premultiplies with rounding. Example: red 200
// with alpha 128 becomes (200 × 128 + 127) / 255 = 100.
ImageRef ImageCreateWithPNGFile(const std::string& path) {
    std::vector<unsigned char> rgba;
    unsigned width = 0, height = 0;
    if (lodepng::decode(rgba, width, height, path) != 0 || width == 0 || height == 0) return nullptr;
    auto image = std::make_shared<Image>();
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->pixels.resize(rgba.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        image->pixels[i] = static_cast<std::uint8_t>(a);
        for (int c = 0; c < 3; ++c)
            image->pixels[i + 1 + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127) / 255);
    }
    return image;
}

namespace {

// A decoding error leaves libjpeg's decoder through longjmp back to the caller, which gives up the file.
// Warnings (a truncated or damaged stream, which libjpeg would fill with grey) give it up too.
struct JpegErrorManager {
    // The error fields must come first, because LeaveOnJpegError casts libjpeg's err pointer back
    // to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf escape;
};

// Never returns: it jumps to the setjmp in DecodeJpeg, whose frame is still live during every
// libjpeg call.
void LeaveOnJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->escape, 1);
}

// In libjpeg a negative level is a warning, while levels 0 and above are trace messages, which are
// dropped.
void LeaveOnJpegWarning(j_common_ptr info, int level) {
    if (level < 0) LeaveOnJpegError(info);
}

// The file is closed on every return path, including after a decode that failed through longjmp,
// since DecodeJpeg then returns normally.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Decodes into RGB rows; false on any decoding error. Nothing with a destructor lives across the
// longjmp: the rows are written into `rgb`, which the caller owns.
bool DecodeJpeg(std::FILE* file, jpeg_decompress_struct& info, std::vector<std::uint8_t>& rgb) {
    JpegErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = LeaveOnJpegError;
    errors.base.emit_message = LeaveOnJpegWarning;
    // After a jump, this releases libjpeg's memory; rgb may hold partial rows, which the caller
    // discards.
    if (setjmp(errors.escape) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Requesting RGB makes libjpeg convert the source colour space, so every output row is exactly
    // width × 3 bytes.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const std::size_t rowBytes = std::size_t(info.output_width) * 3;
    rgb.resize(rowBytes * info.output_height);
    // Each scanline is decoded straight into its own row of rgb.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &rgb[std::size_t(info.output_scanline) * rowBytes];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

ImageRef ImageCreateWithJPEGFile(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr) return nullptr;
    jpeg_decompress_struct info{};
    std::vector<std::uint8_t> rgb;
    if (!DecodeJpeg(file.get(), info, rgb) || info.output_width == 0 || info.output_height == 0)
        return nullptr;
    auto image = std::make_shared<Image>();
    image->width = int(info.output_width);
    image->height = int(info.output_height);
    image->pixels.resize(std::size_t(image->width) * std::size_t(image->height) * 4);
    // JPEG has no alpha: every pixel is opaque, so premultiplied equals straight.
    for (std::size_t i = 0, o = 0; i < rgb.size(); i += 3, o += 4) {
        // Example: RGB (10, 20, 30) becomes (255, 10, 20, 30).
        image->pixels[o] = 255;
        std::memcpy(&image->pixels[o + 1], &rgb[i], 3);
    }
    return image;
}

// Rows are copied unchanged, so data must already be in the alpha-first premultiplied layout.
// rowBytes may include padding: with width 3 and rowBytes 16, each row copies 12 bytes and skips
// 4.
ImageRef ImageCreateWithBitmap(const std::uint8_t* data, int width, int height, std::size_t rowBytes) {
    if (data == nullptr || width <= 0 || height <= 0 || rowBytes < static_cast<std::size_t>(width) * 4)
        return nullptr;
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(&image->pixels[static_cast<std::size_t>(y) * width * 4], data + y * rowBytes,
                    static_cast<std::size_t>(width) * 4);
    return image;
}

// The context neither copies nor owns data, so the caller keeps the buffer alive while the context
// is used.
std::unique_ptr<BitmapContext> BitmapContext::Create(std::uint8_t* data, int width, int height,
                                                     std::size_t rowBytes) {
    if (data == nullptr || width <= 0 || height <= 0 || rowBytes < static_cast<std::size_t>(width) * 4)
        return nullptr;
    return std::unique_ptr<BitmapContext>(new BitmapContext(data, width, height, rowBytes));
}

// Only width × 4 bytes per row are cleared, leaving any row padding as it was.
void BitmapContext::Clear() {
    for (int y = 0; y < m_height; ++y)
        std::memset(m_data + y * m_rowBytes, 0, static_cast<std::size_t>(m_width) * 4);
}

// Premultiplied source over: d = s + d × (1 − sa).
void BitmapContext::DrawImage(int x, int y, int width, int height, const Image& image) {
    if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0) return;
    // Clipping starts at row max(0, −y) and stops at the context's edge, so parts outside it are
    // skipped.
    for (int row = std::max(0, -y); row < height && y + row < m_height; ++row) {
        const int sy = static_cast<int>(static_cast<long long>(row) * image.height / height);
        std::uint8_t* line = m_data + static_cast<std::size_t>(y + row) * m_rowBytes;
        for (int col = std::max(0, -x); col < width && x + col < m_width; ++col) {
            // Scaling uses truncation: drawing a 2-pixel-wide image at width 4 gives source
            // columns 0, 0, 1, 1.
            const int sx = static_cast<int>(static_cast<long long>(col) * image.width / width);
            const std::uint8_t* s = &image.pixels[(static_cast<std::size_t>(sy) * image.width + sx) * 4];
            std::uint8_t* d = line + static_cast<std::size_t>(x + col) * 4;
            for (int c = 0; c < 4; ++c)
                d[c] = static_cast<std::uint8_t>(s[c] + (d[c] * (255 - s[0]) + 127) / 255);
        }
    }
}

}  // namespace macos
