// Data contract: PF_PixelFloat pixels (alpha, red, green, blue), straight colour, rows m_rowPixels apart.
#include "foundation/OX_GenericImageBuffer.h"

#include <algorithm>
#include <cmath>

namespace {

// Share of pixel i covered by [start, end). An end of exactly 0 (a rectangle ending at the left or top
// edge) covers pixel 0 fully, as the sampling has always done.
double Cover(int i, double start, double end) {
    if (end == 0.0) return 1.0;
    return std::min(end, i + 1.0) - std::max(start, static_cast<double>(i));
}

int LastCovered(double end) {
    return end == 0.0 ? 0 : static_cast<int>(std::ceil(end)) - 1;
}

}  // namespace

OX_GenericImageBuffer::OX_GenericImageBuffer(void* data, int rowPixels, int width, int height,
                                             std::uint32_t bitsPerPixel) {
    Init(data, rowPixels, width, height, bitsPerPixel);
}

void OX_GenericImageBuffer::Init(void* data, int rowPixels, int width, int height,
                                 std::uint32_t bitsPerPixel) {
    m_rowPixels = rowPixels;
    m_width = width;
    m_height = height;
    m_bitsPerPixel = bitsPerPixel;
    m_data = static_cast<PF_PixelFloat*>(data);
    m_zeroPixel = {};
}

// The band within one pixel outside the image: neighbours beyond the edges are the zero pixel.
void OX_GenericImageBuffer::GetEdgeSubpixel(float x, float y, PF_PixelFloat& out) const {
    // Written as "not inside" so that a NaN position (from a bad pass image, say) counts as outside.
    if (!(x > -1.0f && y > -1.0f && x < m_width && y < m_height)) {
        out.alpha = 0.0f;
        return;
    }
    const float floorX = std::floor(x);
    const float floorY = std::floor(y);
    const int ix = static_cast<int>(floorX);
    const int iy = static_cast<int>(floorY);
    const bool left = x < 0.0f;
    const bool above = y < 0.0f;
    const bool right = x >= m_width - 1;
    const bool below = y >= m_height - 1;
    const Neighbours n = {SafePixel(ix, iy, left || above), SafePixel(ix + 1, iy, right || above),
                          SafePixel(ix, iy + 1, below || left), SafePixel(ix + 1, iy + 1, right || below)};
    BlendBilinear(n, x - floorX, y - floorY, out);
}

void OX_GenericImageBuffer::GetSurface(float x, float y, float w, float h, PF_PixelFloat& out) const {
    out = m_zeroPixel;
    if (!std::isfinite(x) || !std::isfinite(y) || !(w > 0.0f) || !(h > 0.0f) || x >= m_width ||
        y >= m_height) {
        return;
    }
    const double x2 = std::min<double>(static_cast<double>(x) + w, m_width);
    const double y2 = std::min<double>(static_cast<double>(y) + h, m_height);
    if (x2 < 0.0 || y2 < 0.0) return;
    const double x0 = std::max<double>(x, 0.0);
    const double y0 = std::max<double>(y, 0.0);
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    double weightSum = 0.0;
    for (int row = static_cast<int>(y0); row <= LastCovered(y2); ++row) {
        const double rowWeight = Cover(row, y0, y2);
        for (int column = static_cast<int>(x0); column <= LastCovered(x2); ++column) {
            const PF_PixelFloat& p = *GetPixelAddress(column, row);
            const double weight = rowWeight * Cover(column, x0, x2);
            if (p.alpha == 0.0f || weight <= 0.0) continue;
            sum[0] += p.alpha * weight;
            sum[1] += p.red * weight;
            sum[2] += p.green * weight;
            sum[3] += p.blue * weight;
            weightSum += weight;
        }
    }
    if (sum[0] == 0.0) return;
    out.alpha = static_cast<float>(sum[0] / (static_cast<double>(w) * h));
    out.red = static_cast<float>(sum[1] / weightSum);
    out.green = static_cast<float>(sum[2] / weightSum);
    out.blue = static_cast<float>(sum[3] / weightSum);
}
