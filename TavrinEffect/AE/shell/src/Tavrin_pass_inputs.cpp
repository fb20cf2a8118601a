/*
 * Gathers the three pass images a render reads (UV pass, ID pass and live layer), each from the
 * layer chosen in its parameter or from the effect's own layer. SortTavrinInputs decides for each
 * source whether it is read through a layer channel, a smart-render pixel checkout or a rendered
 * item, and marks it used. TavrinPassInputs::Fetch then reads the used sources in that order,
 * turning each one not read through the live-layer parameter into a float world of the output's
 * geometry. Every checkout, item render and world a source records is released by
 * DisposeTavrinInput, which Fetch, DisposeAll and the destructor all reach.
 */
#include "shell/Tavrin_pass_inputs.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "GlimmetStages.h"
#include "ParamPositions.h"
#include "ae/AEGP_RenderSuites.h"
#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_EffectWorldSuites.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "foundation/RowPass.h"
#include "shell/KeyInfo.h"
#include "shell/Tavrin_render_worlds.h"

namespace {

// Checkout IDs by source index (UV, ID, live). Fetch adds its idOffset, so an offset of 5 gives
// 2005, 3005 and 4005.
constexpr int32_t kCheckoutIds[3] = {2000, 3000, 4000};

// The own layer's facts; false when the effect has no layer.
bool ReadOwnLayer(PF_InData* in, OX_AE_EffectObj& effect, TavrinOwnLayer& own) {
    effect.GetCurrent(in);
    AEGP_LayerH layer = effect.identifier.layer;
    // The layer's ID, source item and parent comp are read only when both the layer and the effect
    // handle exist.
    if (layer == nullptr || effect.effect == nullptr) return false;
    AEGP_SuiteHandler suites(in->pica_basicP);
    const AEGP_LayerSuite13& layers = suites.Get<AEGP_LayerSuite13>();
    own.effect = effect.effect;
    layers.AEGP_GetLayerID(layer, &own.layerId);
    layers.AEGP_GetLayerSourceItem(layer, &own.sourceItem);
    layers.AEGP_GetLayerParentComp(layer, &own.comp);
    return true;
}

// Acquires and releases at once, only to learn whether the host serves the channel suite. True
// only when the acquire succeeded and returned a non-null suite.
bool ChannelSuiteServed(const SPBasicSuite* basic) {
    const void* suite = nullptr;
    if (basic->AcquireSuite(PF_ChannelSuite1::kName, PF_ChannelSuite1::kVersion, &suite) != kSPNoError)
        return false;
    basic->ReleaseSuite(PF_ChannelSuite1::kName, PF_ChannelSuite1::kVersion);
    return suite != nullptr;
}

AEGP_LayerIDVal ChosenLayerId(const TavrinOwnLayer& own, SPBasicSuite* basic, int32_t paramIndex) {
    OX_AE_ParamObj param(basic);
    param.effect = own.effect;
    param.paramIndex = paramIndex;
    // A failed acquire or read also yields 0, so callers treat an unreadable parameter the same as
    // no chosen layer.
    if (param.Aquire() != PF_Err_NONE || param.GetValue() != PF_Err_NONE) return 0;
    return param.value.value.val.layer_id;
}

// The chosen layer's own channel of the type, looked up on the pass's parameter (0: the own layer).
bool FindChannel(PF_InData* in, TavrinPassSourceInfo& source) {
    AEGP_SuiteHandler suites(in->pica_basicP);
    const PF_ChannelSuite1& channels = suites.Get<PF_ChannelSuite1>();
    A_long count = 0;
    // A layer without channels, or a failed count, rules out channel reading before the typed
    // lookup.
    if (channels.PF_GetLayerChannelCount(in->effect_ref, source.paramIndex, &count) != PF_Err_NONE ||
        count == 0)
        return false;
    PF_Boolean found = 0;
    PF_ChannelDesc desc{};
    // Only a found channel of four float components qualifies, so a channel of any other shape
    // falls back to checkout or item render.
    return channels.PF_GetLayerChannelTypedRefAndDesc(in->effect_ref, source.paramIndex, source.channelType,
                                                      &found, &source.channelRef, &desc) == PF_Err_NONE &&
           found != 0 && desc.data_type == PF_ChannelDataType_FLOAT && desc.dimension == 4;
}

// Looks the channel up again for this render's time before checking it out. A channel that is not
// found becomes PF_Err_BAD_CALLBACK_PARAM.
PF_Err CheckoutChannel(PF_InData* in, TavrinPassSourceInfo& source) {
    AEGP_SuiteHandler suites(in->pica_basicP);
    const PF_ChannelSuite1& channels = suites.Get<PF_ChannelSuite1>();
    PF_Boolean found = 0;
    PF_ChannelDesc desc{};
    PF_Err err = channels.PF_GetLayerChannelTypedRefAndDesc(
        in->effect_ref, source.paramIndex, source.channelType, &found, &source.channelRef, &desc);
    if (!err && found == 0) err = PF_Err_BAD_CALLBACK_PARAM;
    if (!err)
        err = channels.PF_CheckoutLayerChannel(in->effect_ref, &source.channelRef, source.timeValue,
                                               source.timeStep, source.timeScale, PF_ChannelDataType_FLOAT,
                                               &source.channelChunk);
    // Set only on success, so DisposeTavrinInput checks a chunk back in only when one was really
    // checked out.
    source.channelCheckedOut = err == PF_Err_NONE;
    return err;
}

// An item renders at its own time. Another layer may start at another composition time than the effect's:
// its item is rendered at its layer's time of the moment the effect's layer shows the source's time.
PF_Err ItemTimeOf(PF_InData* in, const TavrinPassSourceInfo& source, A_Time& itemTime) {
    itemTime = {source.timeValue, source.timeScale};
    // A null layer marks the own layer, whose item time is the effect's time unchanged.
    if (source.layer == nullptr) return PF_Err_NONE;
    AEGP_SuiteHandler suites(in->pica_basicP);
    A_Time compTime{};
    PF_Err err = suites.Get<AEGP_PFInterfaceSuite1>().AEGP_ConvertEffectToCompTime(
        in->effect_ref, source.timeValue, source.timeScale, &compTime);
    if (!err)
        err = suites.Get<AEGP_LayerSuite13>().AEGP_ConvertCompToLayerTime(source.layer, &compTime, &itemTime);
    return err;
}

PF_Err RenderItem(KeyInfo& key, TavrinPassSourceInfo& source, PF_LayerDef** result) {
    A_Time itemTime{};
    if (PF_Err err = ItemTimeOf(key.in_data, source, itemTime)) return err;
    // The grab lives in the source, so the image handed back stays valid until DisposeTavrinInput
    // releases it.
    source.itemRender = std::make_unique<ItemBufferGrab>();
    ItemBufferGrab& grab = *source.itemRender;
    grab.basicSuite = key.in_data->pica_basicP;
    grab.item = source.sourceItem;
    // An item render chosen by TavrinInputQuery always sets floatRender, so it renders to a 32-bit
    // world; the depth code path is used only otherwise.
    grab.worldType = source.floatRender ? AEGP_WorldType_32 : WorldTypeOfDepth(key.depthCode);
    grab.downsampleX = source.downsampleX, grab.downsampleY = source.downsampleY;
    grab.time = itemTime;
    const PF_Err err = grab.GrabItemBuffer();
    if (!err) *result = &grab.hostImage;
    return err;
}

PF_Err PixelsOf(KeyInfo& key, TavrinPassSourceInfo& source, PF_LayerDef** result) {
    auto* extra = static_cast<PF_SmartRenderExtra*>(key.hostExtra);
    // Pixel checkout needs the smart-render extra in hostExtra; without it the fetch fails.
    if (extra == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    PF_EffectWorld* pixels = nullptr;
    const PF_Err err = extra->cb->checkout_layer_pixels(key.in_data->effect_ref, source.checkoutId, &pixels);
    // Recorded so that only a successful checkout is checked in later by its checkoutId.
    source.pixelsCheckedOut = err == PF_Err_NONE;
    if (!err) *result = pixels;
    return err;
}

// The image the pass shows as depth-coded rows, or none.
bool PassImage(KeyInfo& key, const TavrinPassSourceInfo& source, const PF_LayerDef* result,
               tavrin::PassImageView& view, A_long& originX, A_long& originY) {
    // A channel chunk gets depth code 3, the code ConvertToFloat also gives its 32-bit world, and
    // origin 0,0.
    if (source.byChannel) {
        const PF_ChannelChunk& chunk = source.channelChunk;
        if (chunk.data == nullptr) return false;
        view = {chunk.data, chunk.row_bytes, 3, chunk.width, chunk.height};
        originX = originY = 0;
        return true;
    }
    if (result == nullptr) return false;
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    // A format that cannot be read, or one whose depth code is 0, gives no image.
    if (PixelFormatOf(key.in_data, result, format) != PF_Err_NONE || DepthCodeOf(format) == 0) return false;
    view = {result->data, result->rowbytes, DepthCodeOf(format), result->width, result->height};
    originX = result->origin_x, originY = result->origin_y;
    return true;
}

PF_Err KeyOutBlack(KeyInfo& key, PF_LayerDef& world) {
    return IterateRows(
        key.in_data->pica_basicP, key.in_data, world.height, [&world](const RowPassCall& call) {
            // The row offset is computed in 64 bits, so rowbytes times a large row index does not
            // overflow a 32-bit int.
            auto* row = reinterpret_cast<PF_PixelFloat*>(static_cast<char*>(world.data) +
                                                         std::int64_t(world.rowbytes) * call.index);
            tavrin::KeyOutBlackRow(row, world.width);
            return PF_Err_NONE;
        });
}

// The pass as a float world of the output's geometry (of the image's without an output), converted from
// its own depth; the world stays with the source until it is disposed.
PF_Err ConvertToFloat(KeyInfo& key, TavrinPassSourceInfo& source, PF_LayerDef** result) {
    tavrin::PassImageView image;
    A_long originX = 0, originY = 0;
    // Without an image the call succeeds and *result keeps the fetched world unconverted.
    if (!PassImage(key, source, *result, image, originX, originY)) return PF_Err_NONE;
    const PF_LayerDef* output = key.outputWorld;
    const A_long width = output != nullptr ? output->width : image.width;
    const A_long height = output != nullptr ? output->height : image.height;
    AEGP_SuiteHandler suites(key.in_data->pica_basicP);
    const AEGP_WorldSuite3& worlds = suites.Get<AEGP_WorldSuite3>();
    // The world is owned by the source and disposed in DisposeTavrinInput.
    PF_Err err = worlds.AEGP_New(0, AEGP_WorldType_32, width, height, &source.convertedWorld);
    if (!err) err = worlds.AEGP_FillOutPFEffectWorld(source.convertedWorld, &source.converted);
    if (err) return err;
    PF_LayerDef& world = source.converted;
    // Zeroing leaves every pixel the image does not cover as transparent black.
    std::memset(world.data, 0, size_t(world.height) * size_t(world.rowbytes));
    world.origin_x = output != nullptr ? output->origin_x : originX;
    world.origin_y = output != nullptr ? output->origin_y : originY;
    // The image is offset by the difference of origins. An image at origin 10,0 in a world at
    // origin 0,0 lands 10 pixels to the right.
    tavrin::PlaceAsFloat(image, {world.data, world.rowbytes, 3, world.width, world.height},
                         originX - world.origin_x, originY - world.origin_y);
    *result = &world;
    return KeyOutBlack(key, world);
}

PF_Err Fetch(KeyInfo& key, PF_LayerDef* input, PF_LayerDef** result, TavrinPassSourceInfo& source) {
    PF_Err err = PF_Err_NONE;
    if (source.byCheckout) {
        // The own layer checked out is the effect's input itself, so no host checkout takes place
        // and nothing is checked in.
        if (source.ownLayer) {
            *result = input;
        } else {
            source.fetched = 1;
            err = PixelsOf(key, source, result);
        }
    } else if (source.byItemRender) {
        source.fetched = 1;
        err = RenderItem(key, source, result);
    } else if (source.byChannel) {
        source.fetched = 1;
        err = CheckoutChannel(key.in_data, source);
    }
    // Every source except the live-layer parameter is made float here; the live layer stays as
    // fetched and FetchedAsFloat decides whether it is handed on.
    if (!err && source.paramIndex != tavrin::kParamLiveGlimmetLayer)
        err = ConvertToFloat(key, source, result);
    return err;
}

}  // namespace

bool GlimmetPassChosen(PF_InData* in_data) {
    // The wrappers throw an int for a missing suite, which here means no pass is chosen.
    try {
        OX_AE_EffectObj effect(in_data->pica_basicP);
        effect.GetCurrent(in_data);
        TavrinOwnLayer own;
        own.effect = effect.effect;
        return own.effect != nullptr &&
               ChosenLayerId(own, in_data->pica_basicP, tavrin::kParamGlimmetPass) != 0;
    } catch (int) {
        return false;
    }
}

TavrinInputsQueryInfo::TavrinInputsQueryInfo(PF_InData* in, PF_OutData* out, int32_t bitsPerPixel)
    : in_data(in), out_data(out), outputBitsPerPixel(bitsPerPixel) {
    for (int i = 0; i < 3; ++i) sources[i].checkoutId = kCheckoutIds[i];
}

void TavrinInputQuery(TavrinInputsQueryInfo& query, TavrinPassSourceInfo& source, const TavrinOwnLayer& own,
                      int32_t paramIndex, PF_ChannelType channelType) {
    PF_InData* in = query.in_data;
    const AEGP_LayerIDVal chosen = ChosenLayerId(own, in->pica_basicP, paramIndex);
    // A choice of 0 or of the effect's own layer reads the own layer, but 0 does so only where
    // defaultToOwnLayer is set. Otherwise the source stays unused.
    if (chosen == 0 || chosen == own.layerId) {
        if (chosen == 0 && !source.defaultToOwnLayer) return;
        // Parameter index 0 makes the channel suite look at the effect's own layer.
        source.ownLayer = 1, source.paramIndex = 0, source.sourceItem = own.sourceItem;
    } else {
        source.paramIndex = paramIndex;
        AEGP_LayerH layer = OX_AE_FindLayerByID(own.comp, chosen, nullptr, in->pica_basicP);
        if (layer == nullptr) return;  // a layer since deleted: nothing to read
        source.layer = layer;
        AEGP_SuiteHandler suites(in->pica_basicP);
        suites.Get<AEGP_LayerSuite13>().AEGP_GetLayerSourceItem(layer, &source.sourceItem);
        // Returning before used is set leaves the source unread by GetTavrinInput.
        if (source.sourceItem == nullptr) return;
    }
    source.downsampleX = query.downsampleX, source.downsampleY = query.downsampleY;
    source.channelType = channelType;
    // A usable float channel is preferred. Checkout comes next, and only at the host's own
    // downsampling with a 128-bit (four 32-bit channels) output. For a query downsample of 2
    // against a host denominator of 1, the item is rendered in float instead.
    if (query.channelSuite && FindChannel(in, source)) {
        source.byChannel = 1;
    } else if (query.downsampleX == A_long(in->downsample_x.den) &&
               query.downsampleY == A_long(in->downsample_y.den) && query.outputBitsPerPixel == 128) {
        source.byCheckout = 1;
    } else {
        source.byItemRender = 1, source.floatRender = 1;
    }
    source.used = 1;
}

void SortTavrinInputs(TavrinInputsQueryInfo& query) {
    PF_InData* in = query.in_data;
    try {
        query.channelSuite = ChannelSuiteServed(in->pica_basicP);
        OX_AE_EffectObj effect(in->pica_basicP);
        TavrinOwnLayer own;
        if (!ReadOwnLayer(in, effect, own) || own.sourceItem == nullptr) return;
        // A downsample of 0 in the query means the host's current one.
        if (query.downsampleX == 0) query.downsampleX = A_long(in->downsample_x.den);
        if (query.downsampleY == 0) query.downsampleY = A_long(in->downsample_y.den);
        TavrinPassSourceInfo& uv = query.sources[kTavrinUVPass];
        TavrinPassSourceInfo& id = query.sources[kTavrinIDPass];
        TavrinPassSourceInfo& live = query.sources[kTavrinLiveLayer];
        TavrinInputQuery(query, uv, own, tavrin::kParamGlimmetPass, PF_ChannelType_UNCLAMPED_COLOR);
        TavrinInputQuery(query, id, own, tavrin::kParamGlimmetId, PF_ChannelType_OBJECT_ID);
        // The own layer is an ID pass only through its object-ID channel.
        if (id.ownLayer && !id.byChannel) id = TavrinPassSourceInfo{}, id.checkoutId = kCheckoutIds[1];
        // The live layer reads the own layer only when it is chosen explicitly.
        live.defaultToOwnLayer = 0;
        TavrinInputQuery(query, live, own, tavrin::kParamLiveGlimmetLayer, PF_ChannelType_NONE);
    } catch (int) {  // a missing host suite: the passes stay unused
    } catch (const std::bad_alloc&) {
    }
}

PF_Err GetTavrinInput(KeyInfo& key, TavrinInputsQueryInfo&, PF_LayerDef* input, PF_LayerDef** result,
                      TavrinPassSourceInfo& source) {
    source.complete = 0;
    // An unused source counts as complete with nothing fetched; *result is left as it was.
    if (!source.used) {
        source.complete = 1;
        return PF_Err_NONE;
    }
    PF_Err err = PF_Err_NONE;
    try {
        err = Fetch(key, input, result, source);
    } catch (int e) {
        err = e;
    } catch (const std::bad_alloc&) {
        err = PF_Err_OUT_OF_MEMORY;
    }
    if (err) {
        // A failed fetch marks the whole render incomplete and leaves this source incomplete.
        key.renderIncomplete = 1;
        return err;
    }
    source.complete = 1;
    return PF_Err_NONE;
}

PF_Err DisposeTavrinInput(KeyInfo& key, TavrinInputsQueryInfo&, TavrinPassSourceInfo& source) {
    PF_Err first = PF_Err_NONE;
    // Keeps the first error but carries on, so every held resource is released even after a
    // failure.
    auto keep = [&first](PF_Err err) {
        if (first == PF_Err_NONE) first = err;
    };
    PF_InData* in = key.in_data;
    if (source.pixelsCheckedOut) {
        auto* extra = static_cast<PF_SmartRenderExtra*>(key.hostExtra);
        keep(extra->cb->checkin_layer_pixels(in->effect_ref, source.checkoutId));
        source.pixelsCheckedOut = false;
    }
    if (source.itemRender != nullptr) {
        keep(source.itemRender->Release());
        source.itemRender.reset();
    }
    try {
        AEGP_SuiteHandler suites(in->pica_basicP);
        if (source.channelCheckedOut) {
            // The flag is cleared before check-in, so a throw or a second call never checks the
            // chunk in twice.
            source.channelCheckedOut = false;
            keep(suites.Get<PF_ChannelSuite1>().PF_CheckinLayerChannel(in->effect_ref, &source.channelRef,
                                                                       &source.channelChunk));
        }
        if (source.convertedWorld != nullptr) {
            const AEGP_WorldH world = source.convertedWorld;
            source.convertedWorld = nullptr;
            keep(suites.Get<AEGP_WorldSuite3>().AEGP_Dispose(world));
        }
    } catch (int e) {
        keep(e);
    }
    // Cleared again in case a suite lookup threw before the resets above.
    source.channelCheckedOut = false, source.convertedWorld = nullptr;
    source.channelChunk = PF_ChannelChunk{}, source.converted = PF_LayerDef{};
    source.fetched = 0;
    return first;
}

PF_Err CompositeWithBufferOffset(PF_InData* in_data, PF_EffectWorld& src, PF_EffectWorld& dst) {
    // dx and dy place src in dst's coordinates. With src origin 5 and dst origin 0, dx is 5, so
    // src columns 0 up to min(dst.width - 5, src.width) land from dst column 5.
    const A_long dx = src.origin_x - dst.origin_x, dy = src.origin_y - dst.origin_y;
    const PF_Rect from{std::max<A_long>(0, -dx), std::max<A_long>(0, -dy),
                       std::min(dst.width - dx, src.width), std::min(dst.height - dy, src.height)};
    // No overlap means nothing to copy, which is not an error.
    if (from.left >= from.right || from.top >= from.bottom) return PF_Err_NONE;
    // Placed in front at full 8-bit and 16-bit opacity.
    PF_CompositeMode mode{PF_Xfer_IN_FRONT, 0, 255, 0, A_u_short(PF_MAX_CHAN16)};
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    return suites.Get<PF_WorldTransformSuite1>().transfer_rect(
        in_data->effect_ref, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, &from, &src, &mode, nullptr,
        dx + from.left, dy + from.top, &dst);
}

namespace {

// The live layer is handed over as fetched, not converted: only a world known to hold float pixels may be
// read as one.
bool FetchedAsFloat(const TavrinPassSourceInfo& source, const TavrinInputsQueryInfo& query) {
    // A converted world is always 32-bit, and so is an item render with floatRender set.
    if (source.convertedWorld != nullptr) return true;
    if (source.byItemRender) return source.floatRender != 0;
    return source.byCheckout && query.outputBitsPerPixel == 128;
}

}  // namespace

TavrinPassInputs::~TavrinPassInputs() {
    // m_key is set only between a Fetch and the next DisposeAll, so only a fetch still held is
    // released here.
    if (m_key != nullptr) DisposeAll(*m_key);
}

PF_Err TavrinPassInputs::Fetch(KeyInfo& key, PF_LayerDef* input, const A_Time& time, A_long timeStep,
                               int32_t idOffset) {
    // Whatever the last fetch held is released first. A failed disposal stops every source from
    // being fetched and is returned.
    PF_Err err = DisposeAll(key);
    m_key = &key;
    PF_LayerDef** results[3] = {&key.uvWorld, &key.idWorld, &key.liveWorld};
    // With the UV source unused, the effect's input itself serves as the UV world.
    key.uvWorld = input, key.idWorld = key.liveWorld = nullptr;
    for (int i = 0; i < 3 && !err; ++i) {
        TavrinPassSourceInfo& source = m_query.sources[i];
        source.timeValue = time.value, source.timeScale = time.scale, source.timeStep = timeStep;
        source.checkoutId = kCheckoutIds[i] + idOffset;
        // Only the UV source receives the input, so only it can take the own-layer checkout
        // shortcut.
        err = GetTavrinInput(key, m_query, i == kTavrinUVPass ? input : nullptr, results[i], source);
    }
    // A live world not known to be float is withheld from the key rather than read wrongly.
    if (!FetchedAsFloat(m_query.sources[kTavrinLiveLayer], m_query)) key.liveWorld = nullptr;
    return err;
}

PF_Err TavrinPassInputs::DisposeAll(KeyInfo& key) {
    PF_Err first = PF_Err_NONE;
    for (TavrinPassSourceInfo& source : m_query.sources) {
        const PF_Err err = DisposeTavrinInput(key, m_query, source);
        if (first == PF_Err_NONE) first = err;
    }
    // Cleared so the destructor does not dispose a second time.
    m_key = nullptr;
    return first;
}

bool TavrinPassInputs::UVPassIsFloat(const KeyInfo& key) const {
    const TavrinPassSourceInfo& uv = m_query.sources[kTavrinUVPass];
    // True only when the UV world in use is this source's converted float world, not the input or
    // a fetched world.
    return uv.convertedWorld != nullptr && key.uvWorld == &uv.converted;
}
