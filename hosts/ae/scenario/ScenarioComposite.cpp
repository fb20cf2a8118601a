/*
 * Lays one layer world over a composition world, reads single channels of compact host images as
 * values from 0 to 1, and converts between host worlds and compact images of other depths. ViewOf
 * wraps a whole world as a pixel view, and callers then narrow its left, top, width and height
 * before handing it to TransferPixels or ConvertDownsampled. WriteFrameFile sends a float frame
 * through a 16-bit ConvertedImage when the host cannot write OpenEXR.
 */
#include "ScenarioComposite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "WorldPixels.h"
#include "aehost/Worlds.h"

namespace aehost {

namespace {

// The normal blend of the host's transfer modes ("in front").
constexpr int kTransferInFront = 2;

// The view starts at (0, 0) and spans the whole world; CompositeOver then moves its origin and
// shrinks its size to the clipped rectangle.
PixelView ViewOf(const PF_EffectWorld& world, AEGP_WorldType depth) {
    return {
        static_cast<unsigned char*>(world.data), world.rowbytes, int(depth), 0, 0, world.width, world.height};
}

}  // namespace

void CompositeOver(const PF_EffectWorld& layer, int x, int y, const PF_EffectWorld& comp,
                   AEGP_WorldType depth) {
    // The layer's rectangle is clipped to the composition. For example, a 100-wide layer at x =
    // -30 over a 200-wide composition gives left 0 and right 70, so 70 columns are copied starting
    // at the layer's column 30.
    const int left = std::max(0, x), top = std::max(0, y);
    const int right = std::min<int>(comp.width, x + layer.width);
    const int bottom = std::min<int>(comp.height, y + layer.height);
    // A layer wholly outside the composition, or one with no width or height, leaves the
    // composition untouched.
    if (left >= right || top >= bottom) return;
    PixelView src = ViewOf(layer, depth), dst = ViewOf(comp, depth);
    src.left = left - x, src.top = top - y;
    dst.left = left, dst.top = top;
    src.width = dst.width = right - left;
    src.height = dst.height = bottom - top;
    TransferPixels(src, dst, kTransferInFront, 1.0f);
}

double ChannelAt(const HostImage& image, std::size_t pixel, int channel) {
    const std::size_t pixelBytes = PixelBytesOf(image.type);
    // An unknown type gives a pixel size of 0 and so returns 0. The size test checks that the
    // whole pixel lies inside the buffer, not just its first byte.
    if (pixelBytes == 0 || channel < 0 || channel > 3 || (pixel + 1) * pixelBytes > image.pixels.size())
        return 0;
    // Each channel takes a quarter of the pixel. At 16 bits a pixel is 8 bytes, so channel 2 of
    // pixel 3 starts at byte 3*8 + 2*2 = 28.
    const unsigned char* at = &image.pixels[pixel * pixelBytes + std::size_t(channel) * (pixelBytes / 4)];
    switch (image.type) {
        case AEGP_WorldType_8:
            return at[0] / 255.0;
        case AEGP_WorldType_16: {
            std::uint16_t value = 0;
            std::memcpy(&value, at, sizeof value);
            // A stored 32768 reads as 1.0.
            return value / 32768.0;
        }
        case AEGP_WorldType_32: {
            float value = 0;
            std::memcpy(&value, at, sizeof value);
            return value;
        }
        default:
            return 0;
    }
}

double AlphaAt(const HostImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0;
    return ChannelAt(image, std::size_t(y) * std::size_t(image.width) + std::size_t(x), 0);
}

void ConvertInto(const HostImage& image, const PF_EffectWorld& world, AEGP_WorldType depth) {
    // The image's rows are packed with no padding, so the row stride is the width times the pixel
    // size.
    const PixelView src{const_cast<unsigned char*>(image.pixels.data()),
                        std::int64_t(image.width) * PixelBytesOf(image.type),
                        int(image.type),
                        0,
                        0,
                        image.width,
                        image.height};
    ConvertDownsampled(src, ViewOf(world, depth), 1, 1);
}

HostImage ConvertedImage(const PF_EffectWorld& world, AEGP_WorldType depth, AEGP_WorldType to) {
    HostImage image;
    image.width = world.width, image.height = world.height, image.type = to;
    // The width is widened to 64 bits before the multiplication, so the row size of a wide image
    // does not wrap an int.
    const std::int64_t rowBytes = std::int64_t(world.width) * PixelBytesOf(to);
    image.pixels.resize(std::size_t(rowBytes) * std::size_t(world.height));
    ConvertDownsampled(ViewOf(world, depth),
                       {image.pixels.data(), rowBytes, int(to), 0, 0, world.width, world.height}, 1, 1);
    return image;
}

HostImage ToEightBit(const PF_EffectWorld& world, AEGP_WorldType depth) {
    return ConvertedImage(world, depth, AEGP_WorldType_8);
}

std::string WriteFrameFile(const std::string& path, const PF_EffectWorld& frame, AEGP_WorldType depth) {
    // Only float frames on a host without OpenEXR take the 16-bit route. All other frames are
    // written at their own depth.
    if (depth != AEGP_WorldType_32 || kHostHasExr) return WriteImageFile(path, frame, depth);
    HostImage deep = ConvertedImage(frame, depth, AEGP_WorldType_16);
    // The world borrows the buffer of `deep`, which lives until the write below returns. Its rows
    // are packed at width times 8 bytes.
    PF_EffectWorld view{};
    view.data = deep.pixels.data();
    view.rowbytes = A_long(deep.width * PixelBytesOf(AEGP_WorldType_16));
    view.width = deep.width;
    view.height = deep.height;
    return WriteImageFile(path, view, AEGP_WorldType_16);
}

}  // namespace aehost
