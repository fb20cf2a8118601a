// Worlds of a smart render: the depth of a world, placing one world into another at an offset, and host
// worlds owned for the length of one call.
#pragma once

#include <cstdint>

#include "ae/AEGP_RenderSuites.h"
#include "ae/AE_Effect.h"
#include "ae/AE_EffectWorldSuites.h"

/// The depth code of a pixel format: 1 'argb', 2 'ae16', 3 'ae32', 0 for any other.
int32_t DepthCodeOf(PF_PixelFormat format);
AEGP_WorldType WorldTypeOfDepth(int32_t depth);

/// The pixel format of a world through the host's "PF World Suite".
PF_Err PixelFormatOf(const PF_InData* in_data, const PF_EffectWorld* world, PF_PixelFormat& format);

/// Composites src over dst with src's corner at (dx, dy) in dst's pixels, at full opacity; what falls
/// outside dst is cut. Both worlds must have one depth.
PF_Err PlaceWorldAt(PF_InData* in_data, PF_EffectWorld& src, PF_EffectWorld& dst, A_long dx, A_long dy);

/// A cleared host world owned for one call ("AEGP World Suite" 3), disposed when this ends.
class ScopedHostWorld {
  public:
    ScopedHostWorld(const PF_InData* in_data, AEGP_WorldType type, A_long width, A_long height);
    ~ScopedHostWorld();
    ScopedHostWorld(const ScopedHostWorld&) = delete;
    ScopedHostWorld& operator=(const ScopedHostWorld&) = delete;

    /// Null when the host made no world.
    PF_EffectWorld* World() { return m_world != nullptr ? &m_def : nullptr; }
    PF_Err Error() const { return m_err; }

  private:
    const PF_InData* m_in;
    AEGP_WorldH m_world = nullptr;
    PF_EffectWorld m_def{};
    PF_Err m_err = PF_Err_NONE;
};
