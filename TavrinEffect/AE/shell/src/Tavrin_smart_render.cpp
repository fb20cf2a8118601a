// PF_Cmd_SMART_RENDER: checks the input and the output out, prepares the render request and renders the
// paint of the current frame into the output, with its onion-skin frames when the onion skin is on; keeps
// the last full render as the stroke preview's source.
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "ParamPositions.h"
#include "RenderRules.h"
#include "shell/TavrinFramePaintLocks.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinRender.h"
#include "shell/TavrinRenderData.h"
#include "shell/Tavrin_commands.h"
#include "shell/Tavrin_onion_skin.h"
#include "shell/Tavrin_pass_inputs.h"
#include "shell/Tavrin_preview_keeping.h"
#include "shell/Tavrin_render_checkouts.h"
#include "shell/Tavrin_render_context.h"
#include "shell/Tavrin_render_worlds.h"

namespace {

using namespace tavrin;

constexpr A_long kInputCheckoutId = 0;
/// Edge weighting of every smart render.
constexpr int32_t kSmartRenderEdgeWeighting = 3;

void ClearWorld(PF_EffectWorld& world) {
    std::memset(world.data, 0, size_t(world.height) * size_t(world.rowbytes));
}

bool SameGeometry(const PF_EffectWorld& a, const PF_EffectWorld& b) {
    return a.width == b.width && a.height == b.height && a.origin_x == b.origin_x && a.origin_y == b.origin_y;
}

class SmartRender {
  public:
    SmartRender(CommandCall& call, TavrinRenderData& renderData)
        : m_in(call.in_data),
          m_extra(static_cast<PF_SmartRenderExtra*>(call.extra)),
          m_renderData(renderData),
          m_key(call.in_data, call.out_data),
          m_input(call.in_data, m_extra, kInputCheckoutId),
          m_params(call.in_data) {}

    PF_Err Run();

  private:
    PF_Err CheckoutWorlds();
    PF_Err CopyInputToOutput();
    PF_Err ReadParameters();
    void SetRequestFlags();
    void DecidePreview();
    PF_Err PrepareBackground();
    PF_Err FetchPassLayers();
    PF_Err Render();
    PF_Err Finish(PF_Err err);

    PF_InData* m_in;
    PF_SmartRenderExtra* m_extra;
    TavrinRenderData& m_renderData;
    ScopedKeyInfo m_key;
    LayerPixelsCheckout m_input;
    RenderParamCheckouts m_params;
    PF_EffectWorld* m_output = nullptr;
    std::unique_ptr<ScopedHostWorld> m_background;
    std::unique_ptr<ScopedHostWorld> m_previewCopy;
    std::unique_ptr<TavrinPassInputs> m_passes;  ///< null when the pass layers are not in use
    bool m_previewReused = false;
};

PF_Err SmartRender::CheckoutWorlds() {
    m_key.Get().hostExtra = m_extra;
    PF_Err err = m_input.Checkout();
    if (!err) err = m_extra->cb->checkout_output(m_in->effect_ref, &m_output);
    if (!err && m_output == nullptr) err = PF_Err_BAD_CALLBACK_PARAM;
    return err;
}

// On a layer the effect does not paint: the input as it is (transparent where the host gave nothing).
PF_Err SmartRender::CopyInputToOutput() {
    if (m_input.World() == nullptr) {
        ClearWorld(*m_output);
        return PF_Err_NONE;
    }
    return m_in->utils->copy(m_in->effect_ref, m_input.World(), m_output, nullptr, nullptr);
}

PF_Err SmartRender::ReadParameters() {
    KeyInfo& key = m_key.Get();
    const PF_Err err =
        m_params.Checkout({kParamPaintOnTransparent, kParamOnionEnable, kParamOnionFrameStep,
                           kParamPastFrames, kParamFutureFrames, kParamRenderPaint, kParamRenderGlue,
                           kParamTextureAntiAliasingBoost, kParamEdgeAntiAliasing});
    key.edgeAntiAliasing = m_params.Int(kParamEdgeAntiAliasing);
    key.edgeWeighting = kSmartRenderEdgeWeighting;
    key.antiAliasing = 0;
    key.textureAntiAliasingBoost = float(m_params.Float(kParamTextureAntiAliasingBoost) / 100.0);
    return err;
}

void SmartRender::SetRequestFlags() {
    KeyInfo& key = m_key.Get();
    // The pass layers are in use when glimmet paint is loaded and "Glimmet Pass" names a layer, whatever
    // "Render Glue" says; without a chosen pass glimmet paint is not rendered.
    const bool glimmetLoaded = m_renderData.sampleRepository && !m_renderData.sampleRepository->Empty();
    if (glimmetLoaded && GlimmetPassChosen(m_in))
        m_passes = std::make_unique<TavrinPassInputs>(m_in, key.out_data, m_extra->input->bitdepth * 4);
    key.adjustmentLayer = EffectLayerIsAdjustment(m_in);
    key.compositeOverInput =
        CompositeOverInput(m_params.Int(kParamPaintOnTransparent) != 0, key.adjustmentLayer != 0);
    key.strokeInProgressHere = StrokeInProgressHere(m_in);
    key.preview = 1;
    key.previewAllowed = 0;
    key.glimmet = m_passes != nullptr && m_params.Int(kParamRenderGlue) != 0;
    key.paint = 1;
    const PaintKinds kinds = PaintKindsOf(m_params.Int(kParamRenderPaint));
    key.framePaint = kinds.framePaint, key.fill = kinds.fill, key.fillUnmatted = kinds.fillUnmatted;
}

void SmartRender::DecidePreview() {
    KeyInfo& key = m_key.Get();
    m_previewReused = DecideAndTakePreview(m_in, m_renderData, key, *m_output, m_previewCopy);
    if (!m_previewReused) return;
    key.previewAllowed = 1;
    key.compositeOverInput = 1;
    key.glimmet = 0;
    key.paint = 0;
}

// The unpainted input in the output's place: the input itself when it lies exactly there, else the
// input placed into a cleared world of the output's size (also when the host gave no input).
PF_Err SmartRender::PrepareBackground() {
    KeyInfo& key = m_key.Get();
    PF_EffectWorld* input = m_input.World();
    PF_EffectWorld* background = input;
    const bool placed = key.compositeOverInput || m_passes != nullptr;
    if (input == nullptr || (placed && !SameGeometry(*input, *m_output))) {
        m_background = std::make_unique<ScopedHostWorld>(m_in, WorldTypeOfDepth(key.depthCode),
                                                         m_output->width, m_output->height);
        background = m_background->World();
        if (background == nullptr)
            return m_background->Error() ? m_background->Error() : PF_Err_OUT_OF_MEMORY;
        background->origin_x = m_output->origin_x, background->origin_y = m_output->origin_y;
        if (input != nullptr) {
            const PF_Err err = CompositeWithBufferOffset(m_in, *input, *background);
            if (err) return err;
        }
    }
    key.uvWorld = background;
    if (!m_previewReused) key.sourceWorld = background;
    key.backgroundWorld = background;
    key.idWorld = key.liveWorld = nullptr;
    return PF_Err_NONE;
}

// The pass layers of the current frame into the request (the UV pass defaults to the background).
PF_Err SmartRender::FetchPassLayers() {
    KeyInfo& key = m_key.Get();
    if (m_passes == nullptr) return PF_Err_NONE;
    m_passes->Sort();
    const PF_Err err =
        m_passes->Fetch(key, key.backgroundWorld, {m_in->current_time, m_in->time_scale}, m_in->time_step, 0);
    // Glimmet paint is drawn only through a float UV pass: never the input read as one.
    if (!m_passes->UVPassIsFloat(key)) key.glimmet = 0;
    return err;
}

// The current frame alone, or with its onion frames (a reused stroke preview shows no onion skin).
PF_Err SmartRender::Render() {
    KeyInfo& key = m_key.Get();
    tavrin::TavrinOnionState onion;
    if (!m_previewReused) {
        if (const PF_Err err = GetOnionState(m_in, onion)) return err;
    }
    if (!onion.active) {
        key.preview = 1, key.skipPainting = 0;
        return TavrinRender(key);
    }
    OnionRenderInputs inputs;
    inputs.in_data = m_in, inputs.extra = m_extra, inputs.input = key.backgroundWorld;
    inputs.sourceNeeded = key.compositeOverInput != 0;
    inputs.glimmetShown = key.glimmet != 0;
    inputs.passes = m_passes.get();
    return RenderWithOnionSkin(inputs, key, m_renderData, onion);
}

PF_Err SmartRender::Run() {
    PF_Err err = CheckoutWorlds();
    if (m_output == nullptr) return Finish(err);
    if (CheckIllegalLayer(m_in)) return Finish(err ? err : CopyInputToOutput());
    KeyInfo& key = m_key.Get();
    key.outputWorld = m_output;
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    if (!err) err = PixelFormatOf(m_in, m_output, format);
    key.pixelFormat = format;
    key.depthCode = DepthCodeOf(format);
    if (!err) err = CaptureFillSource(m_in, m_renderData, m_input.World(), key);
    if (!err) err = ReadParameters();
    if (!err) err = StoreParameterState(m_in, m_renderData, *m_output, key);
    SetRequestFlags();
    key.drawOperation = m_renderData.drawOperation, key.drawMode = m_renderData.drawMode;
    DecidePreview();
    if (!err) err = PrepareBackground();
    if (!err) err = FetchPassLayers();
    if (!err) err = Render();
    KeepPreview(m_in, m_renderData, key, *m_output, m_previewReused, err);
    return Finish(err);
}

PF_Err SmartRender::Finish(PF_Err err) {
    KeyInfo& key = m_key.Get();
    const PF_Err passes = m_passes != nullptr ? m_passes->DisposeAll(key) : PF_Err_NONE;
    if (!err) err = passes;
    m_background.reset();
    m_previewCopy.reset();
    const PF_Err checkin = m_params.CheckinAll();
    const PF_Err pixels = m_input.Checkin();
    if (!err) err = checkin;
    if (!err) err = pixels;
    return key.renderIncomplete ? PF_Err(PF_Interrupt_CANCEL) : err;
}

// A layer without a source renders nothing; an output the host hands over anyway is left transparent
// rather than holding whatever the host's memory held.
PF_Err ClearOutputOfSourcelessLayer(CommandCall& call) {
    auto* extra = static_cast<PF_SmartRenderExtra*>(call.extra);
    PF_EffectWorld* output = nullptr;
    if (extra->cb->checkout_output(call.in_data->effect_ref, &output) == PF_Err_NONE && output != nullptr)
        ClearWorld(*output);
    return PF_Err_NONE;
}

}  // namespace

PF_Err HandleSmartRender(CommandCall& call) {
    TavrinRenderData* renderData = RenderDataOf(call.in_data);
    // An instance whose session state is gone cannot render; saying so keeps the host from showing an
    // output nobody wrote.
    if (renderData == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (call.extra == nullptr) return PF_Err_NONE;
    if (!renderData->hasSource) return ClearOutputOfSourcelessLayer(call);
    ScopedStateRead state(*renderData);
    ScopedRenderBusy busy(*renderData);
    ClearNoSaveFlag(call.in_data);
    SmartRender render(call, *renderData);
    return render.Run();
}
