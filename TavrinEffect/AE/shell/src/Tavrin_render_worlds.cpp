/*
 * Converts between host pixel formats, depth codes 1 to 3 and host world types, places one world
 * into another at an offset, and owns a temporary host world that is zeroed when made and disposed
 * when the owner goes out of scope.
 */
#include "shell/Tavrin_render_worlds.h"

#include <algorithm>
#include <cstring>

#include "ae/AEGP_SuiteHandler.h"

int32_t DepthCodeOf(PF_PixelFormat format) {
    switch (format) {
        case PF_PixelFormat_ARGB32:
            return 1;
        case PF_PixelFormat_ARGB64:
            return 2;
        case PF_PixelFormat_ARGB128:
            return 3;
        default:
            return 0;
    }
}

AEGP_WorldType WorldTypeOfDepth(int32_t depth) {
    // Any code other than 1 or 2, including the 0 for an unknown format, gives a 32-bit world.
    return depth == 1 ? AEGP_WorldType_8 : depth == 2 ? AEGP_WorldType_16 : AEGP_WorldType_32;
}

PF_Err PixelFormatOf(const PF_InData* in_data, const PF_EffectWorld* world, PF_PixelFormat& format) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    return suites.Get<PF_WorldSuite2>().PF_GetPixelFormat(world, &format);
}

PF_Err PlaceWorldAt(PF_InData* in_data, PF_EffectWorld& src, PF_EffectWorld& dst, A_long dx, A_long dy) {
    PF_Rect from{0, 0, src.width, src.height};
    // Cut what lands left of or above dst; the host cuts the rest.
    const A_long cutX = std::max<A_long>(0, -dx), cutY = std::max<A_long>(0, -dy);
    from.left += cutX, from.top += cutY;
    // A source that lies wholly left of or above dst draws nothing and is no error.
    if (from.left >= from.right || from.top >= from.bottom) return PF_Err_NONE;
    PF_CompositeMode mode{PF_Xfer_IN_FRONT, 0, 255, 0, A_u_short(PF_MAX_CHAN16)};
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    return suites.Get<PF_WorldTransformSuite1>().transfer_rect(
        in_data->effect_ref, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, &from, &src, &mode, nullptr,
        dx + cutX, dy + cutY, &dst);
}

ScopedHostWorld::ScopedHostWorld(const PF_InData* in_data, AEGP_WorldType type, A_long width, A_long height)
    : m_in(in_data) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const AEGP_WorldSuite3& worlds = suites.Get<AEGP_WorldSuite3>();
    m_err = worlds.AEGP_New(0, type, width, height, &m_world);
    if (!m_err) m_err = worlds.AEGP_FillOutPFEffectWorld(m_world, &m_def);
    // Zeroes height times rowbytes, so the row padding is cleared as well.
    if (!m_err) std::memset(m_def.data, 0, size_t(m_def.height) * size_t(m_def.rowbytes));
}

ScopedHostWorld::~ScopedHostWorld() {
    if (m_world == nullptr) return;
    try {
        AEGP_SuiteHandler suites(m_in->pica_basicP);
        suites.Get<AEGP_WorldSuite3>().AEGP_Dispose(m_world);
    } catch (...) {  // the suite was there when the world was made; a release never throws
    }
}
