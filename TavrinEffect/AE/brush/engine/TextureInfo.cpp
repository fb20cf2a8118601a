// The memory behind a brush texture: a host float world through the AEGP World Suite, or plain memory.
#include "brush/TextureInfo.h"

#include <cstring>
#include <utility>

#include "ae/AEGP_SuiteHandler.h"

namespace {

// Frees a world through the suite; a missing suite (the host is going) leaves nothing to call.
void DisposeWorld(SPBasicSuite* suite, AEGP_WorldH world) {
    try {
        AEGP_SuiteHandler suites(suite);
        suites.Get<AEGP_WorldSuite3>().AEGP_Dispose(world);
    } catch (int) {
    }
}

}  // namespace

TextureInfo::~TextureInfo() {
    // Only an owned world is freed. One that is not owned is left to whoever made it.
    if (m_ownsWorld && m_world != nullptr) DisposeWorld(m_memory.suite, m_world);
}

TextureInfo::TextureInfo(TextureInfo&& other) noexcept {
    *this = std::move(other);
}

TextureInfo& TextureInfo::operator=(TextureInfo&& other) noexcept {
    if (this == &other) return *this;
    // The world held here is freed before the other's is taken. The other is left with no world,
    // no size and no pixels, so its destructor frees nothing.
    if (m_ownsWorld && m_world != nullptr) DisposeWorld(m_memory.suite, m_world);
    m_memory = other.m_memory;
    m_world = std::exchange(other.m_world, nullptr);
    m_effectWorld = std::exchange(other.m_effectWorld, PF_EffectWorld{});
    m_width = std::exchange(other.m_width, 0);
    m_height = std::exchange(other.m_height, 0);
    m_ownsWorld = other.m_ownsWorld;
    m_plain = std::move(other.m_plain);
    // A moved-from vector is only valid, not empty, so it is emptied explicitly.
    other.m_plain.clear();
    return *this;
}

void TextureInfo::Forget() {
    // Drops the handles without freeing the world.
    m_world = nullptr;
    m_effectWorld = PF_EffectWorld{};
    m_width = m_height = 0;
    m_plain.clear();
}

void TextureInfo::Dispose() {
    // Frees the world whether or not it is owned.
    if (m_world != nullptr) DisposeWorld(m_memory.suite, m_world);
    Forget();
}

PF_Err TextureInfo::Create(int width, int height) {
    if (m_ownsWorld) Dispose();
    Forget();
    m_ownsWorld = true;
    // A zero or negative size gives an empty texture and still reports success.
    if (width <= 0 || height <= 0) return PF_Err_NONE;
    if (!m_memory.hostWorld) {
        MakePlain(width, height);
        return PF_Err_NONE;
    }
    const PF_Err err = MakeHostWorld(width, height);
    // A world that failed part way is freed, leaving the texture empty.
    if (err != PF_Err_NONE) Dispose();
    return err;
}

PF_Err TextureInfo::MakeHostWorld(int width, int height) {
    try {
        AEGP_SuiteHandler suites(m_memory.suite);
        const AEGP_WorldSuite3& worlds = suites.Get<AEGP_WorldSuite3>();
        // Asks for a 32-bit float world.
        PF_Err err = worlds.AEGP_New(0, AEGP_WorldType_32, width, height, &m_world);
        if (err != PF_Err_NONE) {
            m_world = nullptr;
            return err;
        }
        err = worlds.AEGP_FillOutPFEffectWorld(m_world, &m_effectWorld);
        if (err != PF_Err_NONE) return err;
        // A world narrower than asked would be written past its rows.
        if (m_effectWorld.width < width || m_effectWorld.height < height ||
            m_effectWorld.rowbytes < A_long(width * sizeof(PF_PixelFloat)) || m_effectWorld.data == nullptr)
            return PF_Err_BAD_CALLBACK_PARAM;
    } catch (int err) {
        return PF_Err(err);
    }
    m_width = width;
    m_height = height;
    // Zeroes whole rows, padding included, since rowbytes may exceed the pixel width.
    std::memset(m_effectWorld.data, 0, std::size_t(height) * std::size_t(m_effectWorld.rowbytes));
    return PF_Err_NONE;
}

void TextureInfo::MakePlain(int width, int height) {
    // Rows are packed: width 100 gives rowbytes 100 × sizeof(PF_PixelFloat).
    m_plain.assign(std::size_t(width) * std::size_t(height), PF_PixelFloat{});
    m_effectWorld.data = m_plain.data();
    m_effectWorld.rowbytes = A_long(std::size_t(width) * sizeof(PF_PixelFloat));
    m_effectWorld.width = width;
    m_effectWorld.height = height;
    m_width = width;
    m_height = height;
}

void TextureInfo::Clear() {
    if (m_effectWorld.data == nullptr) return;
    // After a failed create the height is 0, so nothing is written.
    std::memset(m_effectWorld.data, 0, std::size_t(m_height) * std::size_t(m_effectWorld.rowbytes));
}
