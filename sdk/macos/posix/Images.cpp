#include "macos/Images.h"

#include <lodepng.h>

#include <algorithm>
#include <cstring>

namespace macos {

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

ImageRef ImageCreateWithJPEGFile(const std::string&) {
    return nullptr;
}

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

std::unique_ptr<BitmapContext> BitmapContext::Create(std::uint8_t* data, int width, int height,
                                                     std::size_t rowBytes) {
    if (data == nullptr || width <= 0 || height <= 0 || rowBytes < static_cast<std::size_t>(width) * 4)
        return nullptr;
    return std::unique_ptr<BitmapContext>(new BitmapContext(data, width, height, rowBytes));
}

void BitmapContext::Clear() {
    for (int y = 0; y < m_height; ++y)
        std::memset(m_data + y * m_rowBytes, 0, static_cast<std::size_t>(m_width) * 4);
}

// Premultiplied source over: d = s + d × (1 − sa).
void BitmapContext::DrawImage(int x, int y, int width, int height, const Image& image) {
    if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0) return;
    for (int row = std::max(0, -y); row < height && y + row < m_height; ++row) {
        const int sy = static_cast<int>(static_cast<long long>(row) * image.height / height);
        std::uint8_t* line = m_data + static_cast<std::size_t>(y + row) * m_rowBytes;
        for (int col = std::max(0, -x); col < width && x + col < m_width; ++col) {
            const int sx = static_cast<int>(static_cast<long long>(col) * image.width / width);
            const std::uint8_t* s = &image.pixels[(static_cast<std::size_t>(sy) * image.width + sx) * 4];
            std::uint8_t* d = line + static_cast<std::size_t>(x + col) * 4;
            for (int c = 0; c < 4; ++c)
                d[c] = static_cast<std::uint8_t>(s[c] + (d[c] * (255 - s[0]) + 127) / 255);
        }
    }
}

}  // namespace macos
