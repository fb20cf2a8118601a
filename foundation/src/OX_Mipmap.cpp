// Data contract: PF_PixelFloat pixels (alpha, red, green, blue), straight colour; reduced levels keep colour
// within [0, 1] and alpha unclamped.
#include "foundation/OX_Mipmap.h"

#include <algorithm>
#include <cmath>

namespace {

// Not ">= 0" is 0, so a NaN colour does not survive into the coarser levels.
float ClampUnit(float v) {
    return v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
}

// Averages a 2x2 block: alpha is the mean of all four pixels, colour the mean of only those with
// nonzero alpha, so transparent pixels do not darken edges; alphas 1, 1, 0, 0 with reds 1, 1, 0.3,
// 0.3 give alpha 0.5 and red 1.
PF_PixelFloat ReduceBlock(const PF_PixelFloat* top, const PF_PixelFloat* bottom) {
    const PF_PixelFloat* block[4] = {top, top + 1, bottom, bottom + 1};
    float alphaSum = 0.0f;
    float colour[3] = {0.0f, 0.0f, 0.0f};
    int opaque = 0;
    for (const PF_PixelFloat* p : block) {
        alphaSum += p->alpha;
        if (p->alpha == 0.0f) continue;
        colour[0] += p->red;
        colour[1] += p->green;
        colour[2] += p->blue;
        ++opaque;
    }
    PF_PixelFloat out{alphaSum * 0.25f, 0.0f, 0.0f, 0.0f};
    // If alphas cancel to a zero sum, the colour stays 0 even when some pixels counted as opaque.
    if (out.alpha != 0.0f && opaque > 0) {
        const float inverse = 1.0f / opaque;
        out.red = ClampUnit(colour[0] * inverse);
        out.green = ClampUnit(colour[1] * inverse);
        out.blue = ClampUnit(colour[2] * inverse);
    }
    return out;
}

// Level index k and blend weight u for the reduction r = 1 / scale (r >= 1).
struct LevelChoice {
    int k;
    float lower;
    float u;
};

// Level k - 1 is reduced 2^(k-1) times; u grows quadratically from 0 at that reduction toward the
// next level. For r = 3, k = 2, lower = 2, position 0.5 and u = 0.25; for r = 2, u = 0. The loop
// caps k at levelCount + 1, where u becomes 1.
LevelChoice ChooseLevels(float r, int levelCount) {
    int k = 1;
    if (r >= 2.0f) {
        k = 2;
        while (std::ldexp(1.0f, k) <= r && k < levelCount + 1) ++k;
    }
    const float lower = std::ldexp(1.0f, k - 1);
    const float position = (r - lower) / lower;
    const float u = r < std::ldexp(1.0f, k) ? position * position : 1.0f;
    return {k, lower, u};
}

}  // namespace

// Fills destination rows [firstRow, lastRow) from source rows 2j and 2j + 1, so row ranges can be
// split between callers; an odd last source row or column is not read.
void HalveFloatImageRows(const OX_GenericImageBuffer& source, const OX_GenericImageBuffer& destination,
                         int firstRow, int lastRow) {
    const int width = destination.Width();
    for (int j = firstRow; j < lastRow; ++j) {
        const PF_PixelFloat* top = source.GetPixelAddress(0, 2 * j);
        const PF_PixelFloat* bottom = source.GetPixelAddress(0, 2 * j + 1);
        PF_PixelFloat* out = destination.GetPixelAddress(0, j);
        for (int i = 0; i < width; ++i) {
            out[i] = ReduceBlock(top + 2 * i, bottom + 2 * i);
        }
    }
}

OX_Mipmap::OX_Mipmap(const OX_GenericImageBuffer& image) {
    // The destructor does not run for a constructor that throws: free what was built.
    try {
        Setup(image);
    } catch (...) {
        FreeLevels();
        throw;
    }
}

OX_Mipmap::OX_Mipmap(const OX_GenericImageBuffer& image, SPBasicSuite* basic)
    : m_memory(std::make_unique<OXLD_CrossMemHandler>(basic)) {
    try {
        Setup(image);
    } catch (...) {
        FreeLevels();
        throw;
    }
}

ImageMemoryBlock OX_Mipmap::AllocateLevel(std::uint64_t bytes) {
    // Without a cross-memory handler, as with the single-argument constructor, levels come from
    // AllocateImageMemory.
    if (m_memory == nullptr) return AllocateImageMemory(bytes);
    ImageMemoryBlock block;
    block.crossMem = m_memory->Allocate(static_cast<std::size_t>(bytes));
    block.data = block.crossMem.data;
    block.bytes = bytes;
    return block;
}

OX_Mipmap::~OX_Mipmap() {
    FreeLevels();
}

void OX_Mipmap::FreeLevels() noexcept {
    // Starts at 1 because level 0 is the caller's image, whose owned memory Setup cleared.
    for (std::size_t k = 1; k < m_levels.size(); ++k) {
        ImageMemoryBlock& block = m_levels[k].OwnedMemory();
        if (block.crossMem.data != nullptr && m_memory != nullptr) {
            m_memory->Dispose(block.crossMem);
            block = {};
        } else {
            FreeImageMemory(block);
        }
    }
    m_levels.clear();
    m_levelCount = 0;
}

void OX_Mipmap::Setup(const OX_GenericImageBuffer& image) {
    FreeLevels();
    m_base = image;
    // Clearing the owned block keeps the mipmap from freeing the caller's pixels.
    m_base.OwnedMemory() = {};
    m_levels.push_back(m_base);
    CreateHalfRes(m_base);
}

void OX_Mipmap::CreateHalfRes(const OX_GenericImageBuffer& image) {
    OX_GenericImageBuffer current = image;
    // Stops once either side reaches 1: an 8x3 image gives one 4x1 level.
    while (current.Width() > 1 && current.Height() > 1) {
        const int width = current.Width() / 2;
        const int height = current.Height() / 2;
        // Reserve first so that a failed push cannot lose the block.
        m_levels.reserve(m_levels.size() + 1);
        ImageMemoryBlock memory =
            AllocateLevel(static_cast<std::uint64_t>(width) * height * sizeof(PF_PixelFloat));
        OX_GenericImageBuffer level(memory.data, width, width, height,
                                    OX_GenericImageBuffer::kFloatBitsPerPixel);
        level.OwnedMemory() = memory;
        HalveFloatImageRows(current, level, 0, height);
        m_levels.push_back(level);
        // Counts the reduced levels only, not the base.
        m_levelCount = static_cast<int>(m_levels.size()) - 1;
        current = level;
    }
}

void OX_Mipmap::Get(float x, float y, float scale, PF_PixelFloat& out) const {
    // Scales of 1 or more, and images too small to reduce, sample the base directly.
    if (scale >= 1.0f || m_levelCount == 0) {
        m_base.GetSubpixel(x, y, out);
        return;
    }
    const LevelChoice choice = ChooseLevels(1.0f / scale, m_levelCount);
    // Coordinates are divided by the reduction of level k - 1 and halved again for level k.
    const float ax = x / choice.lower;
    const float ay = y / choice.lower;
    if (choice.u == 0.0f || choice.k > m_levelCount) {
        m_levels[choice.k - 1].GetSubpixel(ax, ay, out);
        return;
    }
    PF_PixelFloat a{};
    PF_PixelFloat b{};
    m_levels[choice.k - 1].GetSubpixel(ax, ay, a);
    m_levels[choice.k].GetSubpixel(ax * 0.5f, ay * 0.5f, b);
    const float u = choice.u;
    out.alpha = (1.0f - u) * a.alpha + u * b.alpha;
    // With one side transparent the colour comes from the other; with both transparent the colour
    // fields of out are not written.
    if (a.alpha != 0.0f && b.alpha != 0.0f) {
        out.red = (1.0f - u) * a.red + u * b.red;
        out.green = (1.0f - u) * a.green + u * b.green;
        out.blue = (1.0f - u) * a.blue + u * b.blue;
    } else if (a.alpha != 0.0f || b.alpha != 0.0f) {
        const PF_PixelFloat& only = a.alpha != 0.0f ? a : b;
        out.red = only.red;
        out.green = only.green;
        out.blue = only.blue;
    }
}
