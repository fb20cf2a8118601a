// A non-owning view on float pixel memory (PF_PixelFloat: alpha, red, green, blue; straight colour, 0..1)
// with bilinear and area sampling. Pixels outside the image count as transparent, so samples fade out over
// one pixel beyond the edges. Views are copied by value; sampling is const and thread-safe.
#pragma once

#include <cstdint>

#include "foundation/HostTypes.h"
#include "foundation/ImageMemory.h"

class OX_GenericImageBuffer {
  public:
    static constexpr std::uint32_t kFloatBitsPerPixel = 128;

    /// Bits per pixel of a world depth code: 1 = 8-bit (32), 2 = 16-bit with channels 0..32768 (64),
    /// 3 = float (128); 0 for any other code.
    static constexpr std::uint32_t BitsPerPixelOfDepth(int depthCode) {
        return (depthCode >= 1 && depthCode <= 3) ? 32u << (depthCode - 1) : 0u;
    }

    OX_GenericImageBuffer() = default;
    /// View on data (not owned): rowPixels is the row stride in pixels, bitsPerPixel 128 for float pixels.
    OX_GenericImageBuffer(void* data, int rowPixels, int width, int height, std::uint32_t bitsPerPixel);
    /// Points the view elsewhere; leaves the owned memory alone.
    void Init(void* data, int rowPixels, int width, int height, std::uint32_t bitsPerPixel);

    int RowPixels() const { return m_rowPixels; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::uint32_t BitsPerPixel() const { return m_bitsPerPixel; }
    /// True for float pixels, the only kind the sampling functions read.
    bool IsFloat() const { return m_bitsPerPixel == kFloatBitsPerPixel; }
    PF_PixelFloat* Data() const { return m_data; }
    /// Memory this view owns (set only on reduced mipmap levels, freed by their mipmap).
    ImageMemoryBlock& OwnedMemory() { return m_ownedMemory; }

    /// Address of pixel (x, y); no bounds check.
    PF_PixelFloat* GetPixelAddress(int x, int y) const {
        return m_data + (static_cast<std::int64_t>(m_rowPixels) * y + x);
    }
    /// Bilinear sample at (x, y), pixel centres at integer coordinates, colour interpolated by alpha.
    /// Outside (x <= -1, y <= -1, x >= width, y >= height) only the alpha is written, as 0; a sample of
    /// alpha 0 likewise leaves out's colour alone.
    void GetSubpixel(float x, float y, PF_PixelFloat& out) const {
        // Inline for the common case well inside the image; the edges take the out-of-line path.
        if (x >= 0.0f && y >= 0.0f && x < m_width - 1 && y < m_height - 1) {
            GetInteriorSubpixel(x, y, out);
        } else {
            GetEdgeSubpixel(x, y, out);
        }
    }
    /// Area average over [x, x + w) x [y, y + h): alpha is the summed alpha over the full area w * h (clipped
    /// parts count as transparent), colour the weighted mean of the covered pixels with alpha not 0.
    /// A rectangle outside the image, of no area or of transparent pixels gives the zero pixel.
    void GetSurface(float x, float y, float w, float h, PF_PixelFloat& out) const;

  private:
    struct Neighbours {
        PF_PixelFloat p00, p10, p01, p11;
    };
    static void BlendBilinear(const Neighbours& n, float fx, float fy, PF_PixelFloat& out) {
        const float w00 = (1.0f - fx) * (1.0f - fy) * n.p00.alpha;
        const float w10 = fx * (1.0f - fy) * n.p10.alpha;
        const float w01 = (1.0f - fx) * fy * n.p01.alpha;
        const float w11 = fx * fy * n.p11.alpha;
        const float alpha = w00 + w10 + w01 + w11;
        out.alpha = alpha;
        if (alpha == 0.0f) return;
        // Colour weighted by alpha, so transparent neighbours lend no colour.
        const float inverse = 1.0f / alpha;
        out.red = (w00 * n.p00.red + w10 * n.p10.red + w01 * n.p01.red + w11 * n.p11.red) * inverse;
        out.green = (w00 * n.p00.green + w10 * n.p10.green + w01 * n.p01.green + w11 * n.p11.green) * inverse;
        out.blue = (w00 * n.p00.blue + w10 * n.p10.blue + w01 * n.p01.blue + w11 * n.p11.blue) * inverse;
    }
    void GetInteriorSubpixel(float x, float y, PF_PixelFloat& out) const {
        const int ix = static_cast<int>(x);
        const int iy = static_cast<int>(y);
        const PF_PixelFloat* top = GetPixelAddress(ix, iy);
        const PF_PixelFloat* bottom = top + m_rowPixels;
        BlendBilinear({top[0], top[1], bottom[0], bottom[1]}, x - ix, y - iy, out);
    }
    void GetEdgeSubpixel(float x, float y, PF_PixelFloat& out) const;
    PF_PixelFloat SafePixel(int x, int y, bool outside) const {
        return outside ? m_zeroPixel : *GetPixelAddress(x, y);
    }

    std::int32_t m_rowPixels = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::uint32_t m_bitsPerPixel = 0;
    PF_PixelFloat* m_data = nullptr;
    PF_PixelFloat m_zeroPixel{};
    ImageMemoryBlock m_ownedMemory;
};
