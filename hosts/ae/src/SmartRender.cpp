/*
 * Acts as the host side of an effect's smart render. In pre-render the effect checks out input
 * layers and learns their rects; in render it checks out their pixels and the output world; the
 * channel suite serves auxiliary channels as float buffers. One SmartRenderSession is active at a
 * time, and the static callbacks reach it through a file-scope pointer. Each checkout is keyed by
 * the id the effect picks in pre-render and keeps its rects, time and any pixel world. The
 * destructor releases every world still held and the effect's pre-render data, and all sizes
 * follow the session's down-sample, rounding up.
 */
#include "aehost/SmartRender.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "WorldPixels.h"

namespace aehost {

namespace {
// Set by the constructor and cleared by the destructor. SmartRenderFunctions dereferences it
// without a check, while ChannelFunctions tests it for null.
SmartRenderSession* activeSession = nullptr;

// Any type other than 8 or 16 bits is reported as 32 bits.
A_short BitsOf(AEGP_WorldType type) {
    return type == AEGP_WorldType_8 ? 8 : type == AEGP_WorldType_16 ? 16 : 32;
}

// Disjoint or merely touching rects collapse to all zeros: {0,0,10,10} and {10,0,20,10} give left
// 10 and right 10, which is empty.
PF_Rect Intersect(const PF_Rect& a, const PF_Rect& b) {
    PF_Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) r = {0, 0, 0, 0};
    return r;
}

bool Empty(const PF_Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}
}  // namespace

struct SmartRenderFunctions {
    static SmartRenderSession& S() { return *activeSession; }

    static PF_Err CheckoutLayer(PF_ProgPtr, PF_ParamIndex index, A_long id, const PF_RenderRequest* req,
                                A_long time, A_long step, A_u_long scale, PF_CheckoutResult* result) {
        SmartRenderSession& s = S();
        // A zero scale is refused, because it later becomes the time scale of the frame whose
        // pixels are checked out.
        if (req == nullptr || result == nullptr || scale == 0) return PF_Err_BAD_CALLBACK_PARAM;
        if (index < 0 || index >= A_long(s.m_instance.params.size())) return PF_Err_INVALID_INDEX;
        // A reused id is logged as a violation, but the call still succeeds and overwrites the
        // earlier checkout.
        if (s.m_checkouts.count(id) != 0)
            s.m_violations.push_back("checkout id " + std::to_string(id) + " used twice");
        PF_CheckoutResult r{};
        r.par = {1, 1};
        // When the layer has no image, the rects stay zero, so a later pixel checkout yields no
        // world.
        if (const HostImage* image = s.LayerImage(index)) {
            r.max_result_rect = s.Extent(*image);
            // The effect gets only the requested part of the layer's down-sampled extent, and the
            // reference size is the whole extent.
            r.result_rect = Intersect(req->rect, r.max_result_rect);
            r.ref_width = r.max_result_rect.right, r.ref_height = r.max_result_rect.bottom;
        }
        *result = r;
        s.m_checkouts[id] = {index, time, step, scale, r};
        return PF_Err_NONE;
    }

    static PF_Err CheckoutPixels(PF_ProgPtr, A_long id, PF_EffectWorld** pixels) {
        SmartRenderSession& s = S();
        if (pixels == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *pixels = nullptr;
        const auto found = s.m_checkouts.find(id);
        // An id that pre-render never checked out is logged as a violation.
        if (found == s.m_checkouts.end()) {
            s.m_violations.push_back("pixels of checkout id " + std::to_string(id) +
                                     " that pre-render did not make");
            return PF_Err_BAD_CALLBACK_PARAM;
        }
        // The one id named by failingPixels fails with out-of-memory before any world is made.
        if (id == s.m_settings.failingPixels) return PF_Err_OUT_OF_MEMORY;
        SmartRenderSession::Checkout& c = found->second;
        const A_Time at{c.time, c.timeScale};
        const HostImage* image = s.LayerImage(c.index, &at);
        const PF_Rect& r = c.result.result_rect;
        // No image, or an empty rect, succeeds with a null world.
        if (image == nullptr || Empty(r)) return PF_Err_NONE;
        // The world is made once per checkout, so a second CheckoutPixels before check-in returns
        // the same world.
        if (c.pixels == nullptr) {
            c.pixels = s.m_host.GetWorlds().NewHostWorld(s.m_settings.depth, r.right - r.left,
                                                         r.bottom - r.top, true);
            // The origin is the rect's top-left corner, which places the world in layer
            // coordinates.
            c.pixels->origin_x = r.left, c.pixels->origin_y = r.top;
            const A_long ds = s.m_settings.downsample, dsY = s.DownsampleY();
            // The source starts at the rect's corner scaled back to full resolution: a rect whose
            // left edge is 50 at down-sample 2 reads from source column 100.
            const PixelView src{const_cast<unsigned char*>(image->pixels.data()),
                                std::int64_t(image->width) * PixelBytesOf(image->type),
                                int(image->type),
                                int(r.left * ds),
                                int(r.top * dsY),
                                image->width,
                                image->height};
            ConvertDownsampled(src,
                               {static_cast<unsigned char*>(c.pixels->data), c.pixels->rowbytes,
                                int(s.m_settings.depth), 0, 0, c.pixels->width, c.pixels->height},
                               ds, dsY);
        }
        *pixels = c.pixels;
        return PF_Err_NONE;
    }

    static PF_Err CheckinPixels(PF_ProgPtr, A_long id) {
        SmartRenderSession& s = S();
        const auto found = s.m_checkouts.find(id);
        if (found == s.m_checkouts.end()) return PF_Err_BAD_CALLBACK_PARAM;
        s.m_host.GetWorlds().ReleaseWorld(found->second.pixels);
        // Clearing the pointer means the destructor skips this world and a later CheckoutPixels
        // makes a fresh one.
        found->second.pixels = nullptr;
        return PF_Err_NONE;
    }

    static PF_Err CheckoutOutput(PF_ProgPtr, PF_EffectWorld** output) {
        SmartRenderSession& s = S();
        if (output == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        const PF_Rect& r = s.m_preOutput.result_rect;
        // The output is sized to the result rect from pre-render; it is made on the first call and
        // returned again on later calls.
        if (s.m_output == nullptr && !Empty(r)) {
            s.m_output = s.m_host.GetWorlds().NewHostWorld(s.m_settings.depth, r.right - r.left,
                                                           r.bottom - r.top, true);
            s.m_output->origin_x = r.left, s.m_output->origin_y = r.top;
            // A non-negative outputFill presets every byte, padding included, so pixels the effect
            // never writes keep a known value.
            if (s.m_settings.outputFill >= 0)
                std::memset(s.m_output->data, s.m_settings.outputFill,
                            size_t(s.m_output->rowbytes) * size_t(s.m_output->height));
        }
        *output = s.m_output;
        // An empty result rect leaves no world and returns an error.
        return s.m_output != nullptr ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
    }
};

// The channel suite: a layer's auxiliary channels are footage items read as float at the down-sample.
struct ChannelFunctions {
    static SmartRenderSession* S() { return activeSession; }

    static PF_Err Count(PF_ProgPtr, PF_ParamIndex index, A_long* count) {
        if (S() == nullptr || count == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        const Layer* layer = S()->LayerOf(index);
        *count = layer != nullptr ? A_long(layer->auxChannels.size()) : 0;
        return PF_Err_NONE;
    }
    static PF_Err Typed(PF_ProgPtr, PF_ParamIndex index, PF_ChannelType type, PF_Boolean* found,
                        PF_ChannelRef* ref, PF_ChannelDesc* desc) {
        if (S() == nullptr || found == nullptr || ref == nullptr || desc == nullptr)
            return PF_Err_BAD_CALLBACK_PARAM;
        const Layer* layer = S()->LayerOf(index);
        *found = layer != nullptr && layer->auxChannels.count(type) != 0;
        *ref = PF_ChannelRef{{A_intptr_t(*found ? layer : nullptr), type, 0, 0}};
        *desc = PF_ChannelDesc{type, PF_ChannelDataType_FLOAT, 4};
        return PF_Err_NONE;
    }
    static PF_Err Checkout(PF_ProgPtr, const PF_ChannelRef* ref, A_long time, A_long, A_u_long scale,
                           PF_ChannelDataType dataType, PF_ChannelChunk* chunk) {
        SmartRenderSession* s = S();
        // Only float data is served.
        if (s == nullptr || ref == nullptr || chunk == nullptr || scale == 0 ||
            dataType != PF_ChannelDataType_FLOAT)
            return PF_Err_BAD_CALLBACK_PARAM;
        const auto* layer = reinterpret_cast<const Layer*>(ref->opaque[0]);
        const auto found = layer != nullptr ? layer->auxChannels.find(A_long(ref->opaque[1]))
                                            : std::map<A_long, Item*>::const_iterator{};
        if (layer == nullptr || found == layer->auxChannels.end()) return PF_Err_BAD_CALLBACK_PARAM;
        const A_Time at{time, scale};
        const Layer* own = s->m_instance.layer;
        const HostImage* image =
            s->m_host.Render().ImageOf(found->second, own ? LayerToLayerTime(*own, *layer, at) : at);
        if (image == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        const PF_Rect extent = s->Extent(*image);
        // The buffer holds the down-sampled extent: a 101x50 image at down-sample 2 gives 51x25
        // pixels.
        std::vector<PF_PixelFloat> pixels(size_t(extent.right) * size_t(extent.bottom));
        const PixelView src{const_cast<unsigned char*>(image->pixels.data()),
                            std::int64_t(image->width) * PixelBytesOf(image->type),
                            int(image->type),
                            0,
                            0,
                            image->width,
                            image->height};
        ConvertDownsampled(src,
                           {reinterpret_cast<unsigned char*>(pixels.data()),
                            std::int64_t(extent.right) * A_long(sizeof(PF_PixelFloat)),
                            int(AEGP_WorldType_32), 0, 0, extent.right, extent.bottom},
                           s->m_settings.downsample, s->DownsampleY());
        *chunk = PF_ChannelChunk{*ref,
                                 extent.right,
                                 extent.bottom,
                                 4,
                                 extent.right * A_long(sizeof(PF_PixelFloat)),
                                 PF_ChannelDataType_FLOAT,
                                 pixels.data()};
        // Moving the vector keeps its heap buffer, so the pointer handed out in the chunk stays
        // valid until Checkin erases the entry.
        s->m_channels[pixels.data()] = std::move(pixels);
        return PF_Err_NONE;
    }
    static PF_Err Checkin(PF_ProgPtr, const PF_ChannelRef*, PF_ChannelChunk* chunk) {
        SmartRenderSession* s = S();
        // Only chunks that Checkout handed out and that are not yet checked in are accepted.
        if (s == nullptr || chunk == nullptr || s->m_channels.erase(chunk->data) != 1)
            return PF_Err_BAD_CALLBACK_PARAM;
        chunk->data = nullptr;
        return PF_Err_NONE;
    }
};

// A single static table that all sessions share; its callbacks find the current session through
// activeSession.
const PF_ChannelSuite1* SmartRenderSession::ChannelSuite() {
    static const PF_ChannelSuite1 suite{ChannelFunctions::Count, ChannelFunctions::Typed,
                                        ChannelFunctions::Checkout, ChannelFunctions::Checkin};
    return &suite;
}

SmartRenderSession::SmartRenderSession(AeHost& host, EffectInstance& instance, const Settings& settings)
    : m_host(host), m_instance(instance), m_settings(settings) {
    if (activeSession != nullptr) throw std::logic_error("one smart render at a time");
    activeSession = this;
    // With no request set, the whole down-sampled extent of the effect's own layer is requested,
    // or an empty rect if that layer has no image.
    if (Empty(m_settings.request)) {
        const HostImage* input = LayerImage(0);
        m_settings.request = input != nullptr ? Extent(*input) : PF_Rect{0, 0, 0, 0};
    }
    m_preInput.output_request.rect = m_settings.request;
    m_preInput.bitdepth = BitsOf(m_settings.depth);
    m_preCallbacks.checkout_layer = SmartRenderFunctions::CheckoutLayer;
    // The extra points at members, so the session must not move while the effect holds these
    // pointers.
    m_preExtra = {&m_preInput, &m_preOutput, &m_preCallbacks};
    m_callbacks = {SmartRenderFunctions::CheckoutPixels, SmartRenderFunctions::CheckinPixels,
                   SmartRenderFunctions::CheckoutOutput};
}

SmartRenderSession::~SmartRenderSession() {
    // Worlds still checked out and the output world are released; pre-render data is freed with
    // the delete function the effect supplied.
    for (auto& [id, checkout] : m_checkouts) m_host.GetWorlds().ReleaseWorld(checkout.pixels);
    m_host.GetWorlds().ReleaseWorld(m_output);
    if (m_preOutput.pre_render_data != nullptr && m_preOutput.delete_pre_render_data_func != nullptr)
        m_preOutput.delete_pre_render_data_func(m_preOutput.pre_render_data);
    activeSession = nullptr;
}

// Copies the request and bit depth from pre-render and passes the effect its own pre-render data,
// so it belongs after pre-render has filled m_preOutput.
PF_SmartRenderExtra* SmartRenderSession::RenderExtra() {
    m_input.output_request = m_preInput.output_request;
    m_input.bitdepth = m_preInput.bitdepth;
    m_input.pre_render_data = m_preOutput.pre_render_data;
    m_extra = {&m_input, &m_callbacks};
    return &m_extra;
}

// Checkouts whose pixels were fetched and not yet checked in.
long SmartRenderSession::OutstandingPixels() const {
    return long(std::count_if(m_checkouts.begin(), m_checkouts.end(),
                              [](const auto& entry) { return entry.second.pixels != nullptr; }));
}

PF_InData SmartRenderSession::InData(const EffectModule& effect) {
    PF_InData in = m_host.MakeInData(effect, &m_instance);
    in.current_time = m_settings.time.value;
    in.time_scale = m_settings.time.scale;
    // Each down-sample factor is given as the ratio 1/n.
    in.downsample_x = {1, A_u_long(m_settings.downsample)};
    in.downsample_y = {1, A_u_long(DownsampleY())};
    // Width and height are the full-resolution size of the input image, when the layer has one.
    if (const HostImage* input = LayerImage(0)) in.width = input->width, in.height = input->height;
    return in;
}

const Layer* SmartRenderSession::LayerOf(PF_ParamIndex index) const {
    // Index 0 is the effect's own layer. Any other index is a parameter whose value is a layer id,
    // looked up among the layers of the same composition; id 0 or no match gives nullptr.
    if (index == 0) return m_instance.layer;
    if (index < 0 || index >= A_long(m_instance.params.size())) return nullptr;
    const AEGP_LayerIDVal id = AEGP_LayerIDVal(m_instance.params[size_t(index)].value);
    if (id != 0 && m_instance.layer != nullptr && m_instance.layer->comp != nullptr)
        for (const auto& other : m_instance.layer->comp->layers)
            if (other->id == id) return other.get();
    return nullptr;
}

// The time is the effect's layer's; another layer shows its own time of the same moment.
const HostImage* SmartRenderSession::LayerImage(PF_ParamIndex index, const A_Time* time) const {
    const Layer* layer = LayerOf(index);
    if (layer == nullptr) return nullptr;
    const A_Time at = time ? *time : m_settings.time;
    return m_host.Render().ImageOf(
        layer->source, m_instance.layer != nullptr ? LayerToLayerTime(*m_instance.layer, *layer, at) : at);
}

PF_Rect SmartRenderSession::Extent(const HostImage& image) const {
    const A_long ds = m_settings.downsample, dsY = DownsampleY();
    // Ceiling division, matching the sizes of the checked-out worlds: 101 pixels at down-sample 2
    // gives 51.
    return {0, 0, (image.width + ds - 1) / ds, (image.height + dsY - 1) / dsY};
}

}  // namespace aehost
