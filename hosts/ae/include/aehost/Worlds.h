// The host's worlds: pixel memory of the three depths ('argb', 'ae16', 'ae32') with rows padded beyond
// the width, as a real host pads them, so that code which assumes width * pixel size is caught. Serves
// the "AEGP World Suite" 2 and 3, the "PF World Suite" 2 (with PF_GetPixelFormat), the "PF World
// Transform Suite" 1 (transfer_rect, transform_world) and in_data->utils->copy. Worlds are counted so that tests can
// assert each one was disposed. Thread-safe.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ae/AEGP_RenderSuites.h"
#include "ae/AE_EffectWorldSuites.h"
#include "aehost/SuiteRegistry.h"

namespace aehost {

/// Bytes per pixel of a world type (4, 8, 16), 0 for any other.
int PixelBytesOf(AEGP_WorldType type);
AEGP_WorldType WorldTypeOf(PF_PixelFormat format);
PF_PixelFormat PixelFormatOf(AEGP_WorldType type);

class Worlds {
  public:
    explicit Worlds(SuiteRegistry& registry);
    ~Worlds();
    Worlds(const Worlds&) = delete;
    Worlds& operator=(const Worlds&) = delete;

    /// Padding added to every new world's rows, in pixels (3 unless changed).
    void SetRowPaddingPixels(int pixels) { m_paddingPixels = pixels; }

    /// A world the host owns (for checkouts and outputs); its record stays valid until ReleaseWorld.
    /// Fresh pixels are filled with 0xCD unless cleared.
    PF_EffectWorld* NewHostWorld(AEGP_WorldType type, A_long width, A_long height, bool clear);
    void ReleaseWorld(const PF_EffectWorld* world);
    /// The same as an "AEGP World Suite" handle (what a frame receipt hands out); release with ReleaseWorld
    /// of its record.
    AEGP_WorldH NewHostWorldHandle(AEGP_WorldType type, A_long width, A_long height, bool clear);
    /// The record of a world handle, or null when the host does not hold it.
    PF_EffectWorld* RecordOf(AEGP_WorldH world) const;
    /// The type of a world known to the host by its pixel address, else AEGP_WorldType_NONE.
    AEGP_WorldType TypeOf(const void* data) const;

    long OutstandingWorlds() const;
    /// Worlds the plug-ins asked the world suites for so far (refused ones included).
    long PluginWorldsAsked() const { return m_pluginWorlds.load(); }
    /// The nth world a plug-in asks the world suites for from now on (1 = the next) is refused as out of
    /// memory; 0 refuses none.
    void FailNthPluginWorld(long n) { m_failAt = n == 0 ? 0 : m_pluginWorlds.load() + n; }
    /// Misuse seen: unknown worlds passed in, depth mismatches.
    std::vector<std::string> Violations() const;

    PF_WorldCopyFunc CopyFunction() const;

  private:
    struct World;
    friend struct WorldFunctions;

    World* Make(AEGP_WorldType type, A_long width, A_long height, bool clear, bool pluginOwned);
    World* Find(const void* key) const;
    PF_Err Dispose(const void* key);
    void Violation(const std::string& text) const;

    bool RefusePluginWorld() { return ++m_pluginWorlds == m_failAt; }

    mutable std::mutex m_mutex;
    std::atomic<long> m_pluginWorlds{0};
    std::atomic<long> m_failAt{0};
    std::map<const void*, std::unique_ptr<World>> m_worlds;  // by handle and by pixel address
    int m_paddingPixels = 3;
    mutable std::vector<std::string> m_violations;
    AEGP_WorldSuite3 m_aegpWorld3{};
    AEGP_WorldSuite2 m_aegpWorld2{};
    PF_WorldSuite2 m_pfWorld{};
    PF_WorldTransformSuite1 m_transform{};
};

}  // namespace aehost
