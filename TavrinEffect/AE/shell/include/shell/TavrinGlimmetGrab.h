// The effect side of gluing paint to the footage: the pass layers rendered for a grab, the glimmet samples
// of a final grab joined to the instance's glimmet paint, and the glimmet paint discarded. Host UI thread.
#pragma once

#include <cstdint>

#include "GlimmetMessages.h"
#include "ae/AE_Effect.h"
#include "foundation/ItemBufferGrab.h"
#include "foundation/RowPass.h"

struct KeyInfo;
class TavrinRenderData;

namespace tavrin {

class StrokeSampleGrid;
struct StrokeGrabRect;
struct GlimmetPassView;

/// The pass layers of the effect ("Glimmet Pass", and "Glimmet ID" when one is chosen), rendered at a time
/// as float worlds and held until the object goes. The pass pixel (0, 0) lies at the layer's pixel (0, 0).
class GrabPassLayers {
  public:
    /// Renders the chosen pass layers; PF_Err_NONE also when none is chosen (HasUV() tells).
    PF_Err Fetch(KeyInfo& key, const A_Time& time);
    bool HasUV() const { return m_uv.world != nullptr; }
    bool HasID() const { return m_id.world != nullptr; }
    PF_LayerDef* UVWorld() { return HasUV() ? &m_uv.hostImage : nullptr; }
    PF_LayerDef* IDWorld() { return HasID() ? &m_id.hostImage : nullptr; }

  private:
    ItemBufferGrab m_uv;
    ItemBufferGrab m_id;
};

/// A float world as a pass view (none for null).
GlimmetPassView PassViewOf(const PF_LayerDef* world);

/// What a glimmet grab did.
struct GlimmetGrabOutcome {
    int error = 0;
    int32_t added = 0;           ///< new glimmet samples
    uint64_t glimmetEntity = 0;  ///< the new glimmet paint, 0 when none was made
    const char* why = nullptr;   ///< why nothing was made (a message above), or null
};

/// The glimmet side of a final grab: the merge grid's samples over the pass worlds of the call context
/// (key.uvWorld, key.idWorld) become glimmet samples with the tuning of the preferences file. With new
/// samples, a new glimmet paint entity holds the instance's samples and these; the render data's glimmet
/// structures are rebuilt aside and swapped in, with a new state identifier, and the state parameter is
/// written. Without new samples nothing changes and `why` says so.
GlimmetGrabOutcome GrabIntoGlimmetPaint(KeyInfo& key, TavrinRenderData& renderData,
                                        const StrokeSampleGrid& merge, const StrokeGrabRect& rect,
                                        int32_t operation, const RowPassDriver& rows);

/// Discards the instance's glimmet paint: empty glimmet structures under a new glimmet identifier that
/// names no entity, a new state identifier, and the state parameter written.
void DeleteGlimmetPaint(KeyInfo& key, TavrinRenderData& renderData);

}  // namespace tavrin
