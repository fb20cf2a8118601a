// A brush texture: float pixels (alpha, red, green, blue; straight colour, nominally 0..1) in a 32-bit
// float world of the host, made and freed through the host's world suite. Without a host (the engine's
// own tests and benchmarks) the pixels live in plain memory instead. Kernels reach the pixels only
// through the rows and the view the texture hands out, never through the host.
#pragma once

#include <vector>

#include "ae/AEGP_RenderSuites.h"
#include "ae/AE_Effect.h"
#include "ae/SPBasic.h"
#include "foundation/OX_GenericImageBuffer.h"

/// Where a texture's pixels live: a host world made through `suite`, or plain memory.
struct TextureMemory {
    bool hostWorld = false;
    SPBasicSuite* suite = nullptr;
    static TextureMemory Host(const SPBasicSuite* suite) { return {true, const_cast<SPBasicSuite*>(suite)}; }
    bool operator==(const TextureMemory&) const = default;
};

class TextureInfo {
  public:
    /// Plain memory, no host.
    TextureInfo() = default;
    TextureInfo(int width, int height) { Create(width, height); }
    /// A texture whose worlds come from `memory`; a host texture without a suite has none to give.
    explicit TextureInfo(TextureMemory memory) : m_memory(memory) {}
    TextureInfo(TextureMemory memory, int width, int height) : m_memory(memory) { Create(width, height); }
    /// Frees the world when the texture owns it.
    ~TextureInfo();
    TextureInfo(const TextureInfo&) = delete;
    TextureInfo& operator=(const TextureInfo&) = delete;
    TextureInfo(TextureInfo&& other) noexcept;
    TextureInfo& operator=(TextureInfo&& other) noexcept;

    /// Makes the texture width x height, every pixel zero, and owns the new world; an old world goes
    /// first. Negative or zero sizes make the empty texture. A failure (no suite, no world suite, a
    /// world the host refuses) leaves the texture empty and returns the host's error.
    PF_Err Create(int width, int height);
    /// Frees the world whenever there is one; the texture is empty afterwards.
    void Dispose();
    void Clear();

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Empty() const { return m_width == 0 || m_height == 0; }
    /// The row stride in pixels: the world's row bytes rounded down to whole pixels.
    int RowPixels() const { return int(m_effectWorld.rowbytes / A_long(sizeof(PF_PixelFloat))); }
    PF_PixelFloat* Row(int y) { return RowAddress(y); }
    const PF_PixelFloat* Row(int y) const { return RowAddress(y); }
    PF_PixelFloat& At(int x, int y) { return Row(y)[x]; }
    const PF_PixelFloat& At(int x, int y) const { return Row(y)[x]; }
    /// A view on the pixels (valid until the next Create or Dispose).
    OX_GenericImageBuffer View() const {
        return OX_GenericImageBuffer(m_effectWorld.data, RowPixels(), m_width, m_height,
                                     OX_GenericImageBuffer::kFloatBitsPerPixel);
    }

    TextureMemory Memory() const { return m_memory; }
    AEGP_WorldH World() const { return m_world; }
    bool OwnsWorld() const { return m_ownsWorld; }
    /// The world's record (data, row bytes, width, height); empty while there is no world.
    const PF_EffectWorld& EffectWorld() const { return m_effectWorld; }

  private:
    PF_PixelFloat* RowAddress(int y) const {
        return reinterpret_cast<PF_PixelFloat*>(static_cast<char*>(m_effectWorld.data) +
                                                std::ptrdiff_t(y) * RowPixels() *
                                                    A_long(sizeof(PF_PixelFloat)));
    }
    PF_Err MakeHostWorld(int width, int height);
    void MakePlain(int width, int height);
    void Forget();

    TextureMemory m_memory;
    AEGP_WorldH m_world = nullptr;
    PF_EffectWorld m_effectWorld{};
    int m_width = 0;
    int m_height = 0;
    bool m_ownsWorld = true;
    std::vector<PF_PixelFloat> m_plain;
};
