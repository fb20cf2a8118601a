// The effect side of gluing paint to the footage: the pass layers rendered for a grab, the glimmet samples
// of a final grab joined to the instance's glimmet paint, and the glimmet paint discarded. Host UI thread.
#pragma once

#include <cstdint>
#include <memory>

#include "GlimmetMessages.h"
#include "ae/AE_Effect.h"
#include "foundation/RowPass.h"
#include "shell/Tavrin_pass_inputs.h"

struct KeyInfo;
class TavrinRenderData;

namespace tavrin {

class StrokeSampleGrid;
struct StrokeGrabRect;
struct GlimmetPassView;

/// The pass layers of a grab ("Glimmet Pass", "Glimmet ID" and "Live Glimmet Layer"), fetched at a time
/// as the render fetches them (same layer choice, black keyed out) into the call context's pass worlds,
/// and given back when the object goes. Outside a render no layer can be checked out: each chosen layer's
/// source is rendered at float. A pass world keeps its origin: where its pixel (0, 0) lies on the layer.
class GrabPassLayers {
  public:
    GrabPassLayers() = default;
    ~GrabPassLayers();
    GrabPassLayers(const GrabPassLayers&) = delete;
    GrabPassLayers& operator=(const GrabPassLayers&) = delete;

    /// Fetches the passes into key.uvWorld, key.idWorld and key.liveWorld; none when "Glimmet Pass"
    /// names no layer (PF_Err_NONE then too). The worlds stay valid until this object goes.
    PF_Err Fetch(KeyInfo& key, const A_Time& time);

  private:
    std::unique_ptr<TavrinPassInputs> m_inputs;
    KeyInfo* m_key = nullptr;
};

/// A float world as a pass view, placed on the layer by its origin (none for null).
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
/// written. Without new samples nothing changes and `why` says so; so too, with `onObjectsOnly`, when an
/// ID pass is given and none of the new samples lies on an object of it (the render would show none), and
/// when the monitor's glimmet store is missing or gives no entity (the paint could not be kept). A line
/// pass the host fails makes nothing either: `error` says how, and no sample of it is taken.
GlimmetGrabOutcome GrabIntoGlimmetPaint(KeyInfo& key, TavrinRenderData& renderData,
                                        const StrokeSampleGrid& merge, const StrokeGrabRect& rect,
                                        int32_t operation, const RowPassDriver& rows, bool onObjectsOnly);

/// Discards the instance's glimmet paint: empty glimmet structures under a new glimmet identifier that
/// names no entity, a new state identifier, and the state parameter written.
void DeleteGlimmetPaint(KeyInfo& key, TavrinRenderData& renderData);

}  // namespace tavrin
