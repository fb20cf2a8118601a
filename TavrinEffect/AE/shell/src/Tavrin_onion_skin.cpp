/*
 * Renders a frame with onion skinning. The past and future frames' paint is rendered at their own
 * times and gathered into two cached side images, and the current frame's paint goes into a third;
 * the three are then composited into the output. The cache is guarded by its mutex for the whole
 * render and keeps each image across renders while it stays valid, so only invalid images are
 * rendered again. OnionRender runs fixed steps in order: check the cache, rebuild missing images,
 * render onion frames, compose the sides, restore the request, then render and compose the current
 * frame.
 */
#include "shell/Tavrin_onion_skin.h"

#include <algorithm>
#include <cstring>

#include "ParamPositions.h"
#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_EffectWorldSuites.h"
#include "foundation/OX_HostImageBuffer.h"
#include "foundation/RowPass.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinFramePaintLocks.h"
#include "shell/TavrinRender.h"
#include "shell/TavrinRenderData.h"
#include "shell/Tavrin_pass_inputs.h"
#include "shell/Tavrin_preview_keeping.h"
#include "shell/Tavrin_render_checkouts.h"
#include "shell/Tavrin_render_worlds.h"

using namespace tavrin;

OnionCacheState::OnionCacheState() = default;
OnionCacheState::~OnionCacheState() = default;

// All seventeen onion parameters are checked out together. If the checkout fails, the settings
// come out disabled, but the other values are still read and the state is still built; the
// checkout error wins over the checkin error.
PF_Err GetOnionState(PF_InData* in_data, TavrinOnionState& state) {
    RenderParamCheckouts p(in_data);
    const PF_Err err = p.Checkout(
        {kParamOnionEnable, kParamOnionBlend, kParamOnionOrder, kParamOnionFrameStep, kParamPastFrames,
         kParamPastNearOpacity, kParamPastFarOpacity, kParamPastTint, kParamPastTintAmount,
         kParamFutureFrames, kParamFutureNearOpacity, kParamFutureFarOpacity, kParamFutureTint,
         kParamFutureTintAmount, kParamCurrentOpacity, kParamCurrentTint, kParamCurrentTintAmount});
    OnionSettings s;
    s.enabled = !err && p.Int(kParamOnionEnable) != 0;
    s.blend = p.Int(kParamOnionBlend), s.order = p.Int(kParamOnionOrder),
    s.frameStep = p.Int(kParamOnionFrameStep);
    s.pastFrames = p.Int(kParamPastFrames), s.futureFrames = p.Int(kParamFutureFrames);
    s.pastNear = float(p.Float(kParamPastNearOpacity)), s.pastFar = float(p.Float(kParamPastFarOpacity));
    s.pastTintAmount = float(p.Float(kParamPastTintAmount));
    p.Color(kParamPastTint, s.pastTint);
    s.futureNear = float(p.Float(kParamFutureNearOpacity)),
    s.futureFar = float(p.Float(kParamFutureFarOpacity));
    s.futureTintAmount = float(p.Float(kParamFutureTintAmount));
    p.Color(kParamFutureTint, s.futureTint);
    s.currentOpacity = float(p.Float(kParamCurrentOpacity));
    s.currentTintAmount = float(p.Float(kParamCurrentTintAmount));
    p.Color(kParamCurrentTint, s.currentTint);
    BuildOnionState(s, in_data->current_time, in_data->time_step, state);
    const PF_Err checkin = p.CheckinAll();
    return err ? err : checkin;
}

namespace {

PF_EffectWorld WorldOf(const OX_HostImageBuffer& image) {
    return image.Image();
}

// Origins count as well as size, so a world of the output's size that is shifted still needs
// placing.
bool SameGeometry(const PF_EffectWorld& a, const PF_EffectWorld& b) {
    return a.width == b.width && a.height == b.height && a.origin_x == b.origin_x && a.origin_y == b.origin_y;
}

// Transfers the whole source onto the destination at (0, 0). Obscure first takes the destination away
// where the source is opaque, then adds the source's alpha at the opacity.
PF_Err OnionComposite(PF_InData* in, PF_EffectWorld& src, PF_EffectWorld& dst, float opacity, int32_t blend) {
    const float o = std::clamp(opacity, 0.0f, 1.0f);
    const PF_Rect whole{0, 0, src.width, src.height};
    AEGP_SuiteHandler suites(in->pica_basicP);
    const PF_WorldTransformSuite1& transform = suites.Get<PF_WorldTransformSuite1>();
    const auto transfer = [&](PF_TransferMode xfer, float amount) {
        // The amount is given at both depths and truncated: an opacity of 0.5 gives 127 of 255 and
        // 16384 of PF_MAX_CHAN16.
        const PF_CompositeMode mode{xfer, 0, A_u_char(amount * 255.0f), 0, A_u_short(amount * PF_MAX_CHAN16)};
        return transform.transfer_rect(in->effect_ref, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME,
                                       &whole, &src, &mode, nullptr, 0, 0, &dst);
    };
    // Any blend other than obscure is a plain in-front transfer at the clamped opacity.
    if (blend != int32_t(OnionBlend::kObscure)) return transfer(PF_Xfer_IN_FRONT, o);
    const PF_Err err = transfer(PF_Xfer_MULTIPLY_NOT_ALPHA, 1.0f);
    return err ? err : transfer(PF_Xfer_ALPHA_ADD, o);
}

PF_Err TintImage(PF_InData* in, OX_HostImageBuffer& image, int32_t depth, const float tint[4], float amount) {
    const PF_EffectWorld world = WorldOf(image);
    return IterateRows(in->pica_basicP, in, world.height, [&](const RowPassCall& call) -> PF_Err {
        if (call.Aborted()) return PF_Interrupt_CANCEL;
        // Rows are reached through rowbytes, which may exceed the width in pixels; the 64-bit
        // product keeps tall images from overflowing.
        void* row = static_cast<char*>(world.data) + std::int64_t(world.rowbytes) * call.index;
        OnionTintLine(row, world.width, depth, tint, amount);
        return PF_Err_NONE;
    });
}

// One onion render. Its members are references into the caller's key, cache and state, so it lives
// only inside RenderWithOnionSkin's lock.
class OnionRender {
  public:
    OnionRender(const OnionRenderInputs& inputs, KeyInfo& key, TavrinRenderData& renderData,
                TavrinOnionState& state)
        : m_in(inputs),
          m_key(key),
          m_cache(*renderData.onionCache),
          m_state(state),
          m_output(*key.outputWorld),
          m_timeValue(key.timeValue) {}

    PF_Err Run(TavrinRenderData& renderData);

  private:
    void CheckOnionCache(TavrinRenderData& renderData);
    PF_Err RebuildImages();
    PF_Err RenderOnionFrames();
    PF_Err RenderOnionFrame(int record, PF_EffectWorld& frame);
    PF_Err SourceOfFrame(int record, LayerPixelsCheckout& pixels, PF_EffectWorld*& source);
    PF_Err ComposeSides();
    PF_Err RenderCurrent();
    PF_Err FetchPasses(PF_EffectWorld* input, A_long time, int32_t idOffset);
    PF_Err Compose(int image, float opacity, int32_t blend);
    void RestoreRequest();
    void MarkTouched(int image) { m_touched[image] = true; }

    const OnionRenderInputs& m_in;
    KeyInfo& m_key;
    OnionCacheState& m_cache;
    TavrinOnionState& m_state;
    PF_EffectWorld& m_output;
    // The request's own time, saved before onion frames overwrite m_key.timeValue, so that
    // RestoreRequest and RenderCurrent can use it.
    int32_t m_timeValue;
    // Set for images allocated this render; only these get the side tint, as kept images already
    // carry theirs.
    bool m_rebuilt[3]{};
    // Set for every image written this render; at the end of Run these become valid unless they
    // were aborted.
    bool m_touched[3]{};
    std::unique_ptr<ScopedHostWorld> m_placed;  ///< an onion frame's input in the output's place
};

// An image can be kept only if it exists with the output's size and the depth's world type.
// CheckOnionRecords receives these flags along with the records, state, change flags and last
// render's aborts, and what it leaves in keep becomes valid.
void OnionRender::CheckOnionCache(TavrinRenderData& renderData) {
    OnionCacheCheck check;
    check.stateUID = renderData.stateUID.load();
    check.parametersChanged = ParametersChangedSinceLastRender(m_in.in_data, renderData);
    check.geometryChanged = m_key.outputChanged || m_key.adjustmentLayer;
    check.glimmetShown = m_in.glimmetShown;
    bool keep[3];
    for (int i = 0; i < 3; ++i) {
        check.aborted[i] = m_cache.aborted[i];
        const OX_HostImageBuffer* image = m_cache.images[i].get();
        keep[i] = image != nullptr && image->Data() != nullptr && image->Image().width == m_output.width &&
                  image->Image().height == m_output.height &&
                  image->WorldType() == WorldTypeOfDepth(m_key.depthCode);
    }
    CheckOnionRecords(m_cache.records, m_state, check, keep);
    std::copy(keep, keep + 3, m_cache.valid);
}

// Each invalid image is replaced by a fresh, cleared buffer. An allocation failure leaves that
// slot empty and stops at once with out of memory.
PF_Err OnionRender::RebuildImages() {
    for (int i = 0; i < 3; ++i) {
        if (m_cache.valid[i]) continue;
        m_cache.images[i] = std::make_unique<OX_HostImageBuffer>(
            m_in.in_data->pica_basicP, m_output.width, m_output.height, WorldTypeOfDepth(m_key.depthCode));
        if (m_cache.images[i]->Data() == nullptr) {
            m_cache.images[i].reset();
            return PF_Err_OUT_OF_MEMORY;
        }
        m_cache.images[i]->CleanBuffer();
        m_rebuilt[i] = m_touched[i] = true;
    }
    return PF_Err_NONE;
}

// The input of an onion frame at its time, in the output's place; null when the frame needs none.
PF_Err OnionRender::SourceOfFrame(int record, LayerPixelsCheckout& pixels, PF_EffectWorld*& source) {
    // Without a source need and without passes, the request's own input stands for every onion
    // frame, and nothing is checked out.
    source = m_in.input;
    if (!m_in.sourceNeeded && m_in.passes == nullptr) return PF_Err_NONE;
    PF_Err err = pixels.Checkout();
    PF_EffectWorld* world = pixels.World();
    // A missing world during an abort marks the current and future images aborted, and the past
    // image too when this record is past.
    if (world == nullptr && m_in.in_data->inter.abort(m_in.in_data->effect_ref) != PF_Err_NONE) {
        m_cache.aborted[kOnionCurrent] = m_cache.aborted[kOnionFuture] = true;
        if (m_state.IsPast(record)) m_cache.aborted[kOnionPast] = true;
        return PF_Interrupt_CANCEL;
    }
    // A world that already matches the output is used as is; on a checkout error the error is
    // returned with whatever world came back.
    if (err || (world != nullptr && SameGeometry(*world, m_output))) {
        source = world;
        return err;
    }
    // The placed world is made once per RenderOnionFrames call and reused for each frame, zeroed
    // before each placement.
    if (!m_placed) {
        m_placed = std::make_unique<ScopedHostWorld>(m_in.in_data, WorldTypeOfDepth(m_key.depthCode),
                                                     m_output.width, m_output.height);
        if (m_placed->World() == nullptr) return m_placed->Error() ? m_placed->Error() : PF_Err_OUT_OF_MEMORY;
        m_placed->World()->origin_x = m_output.origin_x, m_placed->World()->origin_y = m_output.origin_y;
    }
    source = m_placed->World();
    std::memset(source->data, 0, size_t(source->height) * size_t(source->rowbytes));
    // A checkout that yields no world without an abort leaves the frame a transparent input.
    if (world == nullptr) return PF_Err_NONE;
    return PlaceWorldAt(m_in.in_data, *world, *source, world->origin_x - m_output.origin_x,
                        world->origin_y - m_output.origin_y);
}

// The pass layers at a frame's time. Glimmet paint is drawn only through a float UV pass, at an onion
// frame's time as at the current one: where the pass is missing at that time, the frame shows none.
PF_Err OnionRender::FetchPasses(PF_EffectWorld* input, A_long time, int32_t idOffset) {
    const PF_Err err =
        m_in.passes->Fetch(m_key, input, {time, m_in.in_data->time_scale}, m_in.in_data->time_step, idOffset);
    m_key.glimmet = m_in.glimmetShown && m_in.passes->UVPassIsFloat(m_key) ? 1 : 0;
    return err;
}

PF_Err OnionRender::RenderOnionFrame(int record, PF_EffectWorld& frame) {
    // The key now describes this record: its time, paint and input replace the request's until
    // RestoreRequest.
    const TavrinOnionSampleInfo& r = m_state.records[record];
    m_key.timeValue = r.time;
    FindFramePaint(m_key, kParamPaintKeyframes);
    LayerPixelsCheckout pixels(m_in.in_data, m_in.extra, r.checkoutId);
    PF_EffectWorld* source = nullptr;
    PF_Err err = SourceOfFrame(record, pixels, source);
    if (err) return err;
    m_key.sourceWorld = m_key.backgroundWorld = m_key.uvWorld = source;
    m_key.idWorld = m_key.liveWorld = nullptr;
    m_key.outputWorld = &frame;
    // Pass ids are offset by record + 1, which leaves 0 for the current frame.
    if (m_in.passes != nullptr) err = FetchPasses(source, r.time, record + 1);
    if (!err) err = TavrinRender(m_key);
    // Passes are disposed even when fetching or rendering failed, and the first error is the one
    // returned.
    if (m_in.passes != nullptr) {
        const PF_Err disposed = m_in.passes->DisposeAll(m_key);
        if (!err) err = disposed;
    }
    const int side = m_state.IsPast(record) ? kOnionPast : kOnionFuture;
    // A frame that drew nothing leaves its side image untouched and unmarked.
    if (err || !m_key.drawn) return err;
    MarkTouched(side);
    PF_EffectWorld image = WorldOf(*m_cache.images[side]);
    err = OnionComposite(m_in.in_data, frame, image, r.opacity, m_state.blend);
    const PF_Err checkin = pixels.Checkin();
    return err ? err : checkin;
}

PF_Err OnionRender::RenderOnionFrames() {
    // One scratch frame, placed where the output is, serves every onion record in turn.
    ScopedHostWorld frame(m_in.in_data, WorldTypeOfDepth(m_key.depthCode), m_output.width, m_output.height);
    if (frame.World() == nullptr) return frame.Error() ? frame.Error() : PF_Err_OUT_OF_MEMORY;
    frame.World()->origin_x = m_output.origin_x, frame.World()->origin_y = m_output.origin_y;
    PF_Err err = PF_Err_NONE;
    // Only records whose side image is invalid are rendered, and the loop stops at the first
    // error.
    for (int i = 0; i < m_state.totalFrames && !err; ++i)
        if (!m_cache.valid[m_state.IsPast(i) ? kOnionPast : kOnionFuture])
            err = RenderOnionFrame(i, *frame.World());
    m_placed.reset();
    return err;
}

PF_Err OnionRender::Compose(int image, float opacity, int32_t blend) {
    PF_EffectWorld world = WorldOf(*m_cache.images[image]);
    return OnionComposite(m_in.in_data, world, m_output, opacity, blend);
}

// The past image copied into the output, the future image over it unless it comes last.
PF_Err OnionRender::ComposeSides() {
    PF_InData* in = m_in.in_data;
    PF_Err err = PF_Err_NONE;
    if (m_state.pastFrames > 0) {
        // Tint goes only into a freshly built image, so a kept image is never tinted twice.
        if (m_rebuilt[kOnionPast] && m_state.pastTintAmount != 0)
            err = TintImage(in, *m_cache.images[kOnionPast], m_key.depthCode, m_state.pastTint,
                            m_state.pastTintAmount);
        PF_EffectWorld past = WorldOf(*m_cache.images[kOnionPast]);
        // The copy replaces the zeroed output with the past image, so the past side goes in at
        // full strength.
        if (!err) err = in->utils->copy(in->effect_ref, &past, &m_output, nullptr, nullptr);
    }
    if (m_state.futureFrames > 0 && !err) {
        if (m_rebuilt[kOnionFuture] && m_state.futureTintAmount != 0)
            err = TintImage(in, *m_cache.images[kOnionFuture], m_key.depthCode, m_state.futureTint,
                            m_state.futureTintAmount);
        // In chronological order, the future image is composed after the current one instead, in
        // Run.
        if (!err && m_state.order != int32_t(OnionOrder::kChronological))
            err = Compose(kOnionFuture, 1.0f, m_state.blend);
    }
    return err;
}

// Puts back the request's time and worlds after the onion frames rewrote the key.
void OnionRender::RestoreRequest() {
    m_key.timeValue = m_timeValue;
    m_key.sourceWorld = m_key.backgroundWorld = m_key.uvWorld = m_in.input;
    m_key.idWorld = m_key.liveWorld = nullptr;
    m_key.outputWorld = &m_output;
    m_key.glimmet = m_in.glimmetShown ? 1 : 0;
}

PF_Err OnionRender::RenderCurrent() {
    const TavrinOnionSampleInfo& current = m_state.Current();
    PF_Err err = PF_Err_NONE;
    // A valid current image is reused without rendering. Either way, it is then mixed into the
    // output at the current opacity.
    if (!m_cache.valid[kOnionCurrent]) {
        MarkTouched(kOnionCurrent);
        FindFramePaint(m_key, kParamPaintKeyframes);
        PF_EffectWorld image = WorldOf(*m_cache.images[kOnionCurrent]);
        // The cache image takes the output's origin, so the paint lands where it would in the
        // output.
        image.origin_x = m_output.origin_x, image.origin_y = m_output.origin_y;
        m_key.outputWorld = &image;
        // Passes are fetched at the request's own time with id offset 0.
        if (m_in.passes != nullptr) err = FetchPasses(m_in.input, m_timeValue, 0);
        if (!err) err = TavrinRender(m_key);
        m_key.outputWorld = &m_output;
        if (!err && current.tintAmount != 0 && m_key.drawn)
            err = TintImage(m_in.in_data, *m_cache.images[kOnionCurrent], m_key.depthCode, current.tintColor,
                            current.tintAmount);
    }
    return err ? err : Compose(kOnionCurrent, current.opacity, int32_t(OnionBlend::kMix));
}

PF_Err OnionRender::Run(TavrinRenderData& renderData) {
    // preview and skipPainting are cleared for these renders and set to 1 again on return,
    // whatever the result.
    m_key.preview = 0, m_key.skipPainting = 0;
    // The output starts transparent, and every image is composed onto it.
    std::memset(m_output.data, 0, size_t(m_output.height) * size_t(m_output.rowbytes));
    CheckOnionCache(renderData);
    // Aborts are cleared only after CheckOnionCache has read them, so each reaches the records
    // check once.
    std::fill(m_cache.aborted, m_cache.aborted + 3, false);
    PF_Err err = RebuildImages();
    if (!err) err = RenderOnionFrames();
    if (!err) err = ComposeSides();
    RestoreRequest();
    if (!err) err = RenderCurrent();
    if (!err && m_state.order == int32_t(OnionOrder::kChronological) && m_state.futureFrames > 0)
        err = Compose(kOnionFuture, 1.0f, m_state.blend);
    // On an error, every image written this render is marked aborted; an image becomes valid only
    // when it was written and not aborted. For example, an error in RenderCurrent after a past
    // rebuild leaves the past and current images invalid and aborted, while a kept future image
    // stays valid.
    for (int i = 0; i < 3; ++i) {
        if (err && m_touched[i]) m_cache.aborted[i] = true;
        m_cache.valid[i] = m_cache.valid[i] || (m_touched[i] && !m_cache.aborted[i]);
    }
    m_key.preview = 1, m_key.skipPainting = 1;
    return err;
}

}  // namespace

PF_Err RenderWithOnionSkin(const OnionRenderInputs& inputs, KeyInfo& key, TavrinRenderData& renderData,
                           TavrinOnionState& state) {
    // A missing onion cache or output world is refused before anything is locked.
    if (!renderData.onionCache || key.outputWorld == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // The cache mutex is held through the whole render, so concurrent renders of the same render
    // data take turns with the cache.
    std::lock_guard<std::mutex> lock(renderData.onionCache->mutex);
    OnionRender render(inputs, key, renderData, state);
    return render.Run(renderData);
}
