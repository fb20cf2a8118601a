/*
 * Gives an effect's custom UI headless windows: each UiWindow owns an ARGB32 cairo surface with
 * its drawing context, plus an event context record that opens with a magic value and points back
 * at the window. UiHost keeps the windows and builds event records for them. Deliver sends one
 * event to the effect through the host's prepared call, marking the window as drawable only during
 * draw events, and afterwards collects the effect's return message and rerender requests.
 * FindWindow maps a context handle from the effect back to its window and rejects handles the host
 * did not make.
 */
#include "aehost/UiWindows.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "aehost/ImageFiles.h"

namespace aehost {

namespace {
// 'drbt': marks a context the host made.
constexpr A_u_long kContextMagic = 0x64726274;
}  // namespace

UiWindow::UiWindow(PF_WindowType type, int width, int height)
    : m_context{kContextMagic, type, 0, nullptr},
      m_contextPtr(&m_context),
      m_width(width),
      m_height(height),
      m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      m_cairo(cairo_create(m_surface)) {
    // The back-pointer needs the window's own address, so it is set in the body.
    m_context.reserved_drawref = this;
}

UiWindow::~UiWindow() {
    cairo_destroy(m_cairo);
    cairo_surface_destroy(m_surface);
}

// The old picture is dropped, and any clip or transform set on the old cairo context is lost with
// it.
void UiWindow::Resize(int width, int height) {
    cairo_destroy(m_cairo);
    cairo_surface_destroy(m_surface);
    m_width = width;
    m_height = height;
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    m_cairo = cairo_create(m_surface);
}

// Save and restore keep the effect's clip, transform and operator. The SOURCE operator replaces
// alpha as well, so every pixel becomes opaque in the given colour.
void UiWindow::Clear(double red, double green, double blue) {
    cairo_save(m_cairo);
    cairo_reset_clip(m_cairo);
    cairo_identity_matrix(m_cairo);
    cairo_set_source_rgb(m_cairo, red, green, blue);
    cairo_set_operator(m_cairo, CAIRO_OPERATOR_SOURCE);
    cairo_paint(m_cairo);
    cairo_restore(m_cairo);
}

// Cairo keeps premultiplied native-endian ARGB words; the picture is handed out straight.
std::vector<unsigned char> UiWindow::Rgba() const {
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    std::vector<unsigned char> out(static_cast<std::size_t>(m_width) * m_height * 4);
    for (int y = 0; y < m_height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < m_width; ++x) {
            const std::uint32_t p = row[x];
            const unsigned a = p >> 24;
            unsigned char* o = &out[(static_cast<std::size_t>(y) * m_width + x) * 4];
            const auto unpremultiply = [a](unsigned c) {
                // Rounds c*255/a to the nearest value: a=128, c=64 gives (16320+64)/128 = 128. The
                // clamp caps a channel above its alpha, and a=0 yields black.
                return static_cast<unsigned char>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
            };
            // Output bytes are R, G, B, A in that order, taken from the word's bits whatever the
            // machine's byte order.
            o[0] = unpremultiply((p >> 16) & 0xFF);
            o[1] = unpremultiply((p >> 8) & 0xFF);
            o[2] = unpremultiply(p & 0xFF);
            o[3] = static_cast<unsigned char>(a);
        }
    }
    return out;
}

std::string EncodeSurfacePng(cairo_surface_t* surface, std::string& file) {
    cairo_surface_flush(surface);
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            // Each chunk cairo writes is appended, so the caller's string gains the whole PNG
            // after anything already in it.
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &file);
    // An empty string means success; otherwise it returns cairo's text for the status.
    return status == CAIRO_STATUS_SUCCESS ? std::string() : cairo_status_to_string(status);
}

std::string UiWindow::WritePng(const std::string& path) const {
    // Encoded in memory, then put in place whole: a failed write leaves the picture that stood there (a
    // FIFO or a folder in its place is refused before anything is written).
    std::string file;
    if (std::string error = EncodeSurfacePng(m_surface, file); !error.empty()) return error;
    return PutImageFile(path, file);
}

UiWindow& UiHost::OpenWindow(PF_WindowType type, int width, int height) {
    m_windows.emplace_back(type, width, height);
    return m_windows.back();
}

UiWindow* UiHost::FindWindow(PF_ContextH context) {
    // A null handle, a null record or a foreign magic is rejected before the search, which then
    // matches by handle identity.
    if (context == nullptr || *context == nullptr || (*context)->magic != kContextMagic) return nullptr;
    for (UiWindow& window : m_windows) {
        if (window.Context() == context) return &window;
    }
    return nullptr;
}

PF_EventExtra UiHost::MakeEvent(UiWindow& window, PF_EventType type) {
    PF_EventExtra extra{};
    extra.contextH = window.Context();
    extra.e_type = type;
    extra.cb = &m_callbacks;
    if (type == PF_Event_DRAW) extra.u.draw.update_rect = {0, 0, window.Width(), window.Height()};
    // Effect windows also carry the parameter index and area set on the window, and a current
    // frame spanning the whole window.
    if (window.Type() == PF_Window_EFFECT) {
        extra.effect_win.index = window.effectParam;
        extra.effect_win.area = window.effectArea;
        extra.effect_win.current_frame = {0, 0, window.Width(), window.Height()};
    }
    return extra;
}

PF_Err UiHost::Deliver(EffectModule& effect, EffectInstance* instance, UiWindow& window,
                       PF_EventExtra& extra) {
    // Set again so that an event record not built by MakeEvent still reaches this window with the
    // host's callbacks.
    extra.contextH = window.Context();
    extra.cb = &m_callbacks;
    // Without an instance layer, the window keeps whatever layer it last had.
    if (instance != nullptr && instance->layer != nullptr) window.layer = instance->layer;
    EffectCall call;
    call.in = m_host.MakeInData(effect, instance);
    call.in.current_time = window.currentTime.value;
    call.in.time_scale = window.currentTime.scale;
    call.in.width = window.layerWidth;
    call.in.height = window.layerHeight;
    // A downsample below 1 is treated as 1, e.g. 0 becomes 1/1.
    call.in.downsample_x = call.in.downsample_y = {1, A_u_long(std::max<A_long>(window.downsample, 1))};
    BeginDraw(extra.e_type == PF_Event_DRAW ? &window : nullptr);
    m_eventWindow = &window;
    const PF_Err err = m_host.CallPrepared(effect, PF_Cmd_EVENT, call, instance, &extra);
    m_eventWindow = nullptr;
    BeginDraw(nullptr);
    // strnlen keeps the read inside the buffer even when the message has no terminator.
    const std::size_t length = strnlen(call.out.return_msg, sizeof call.out.return_msg);
    if (length > 0) returnMessages.emplace_back(call.out.return_msg, length);
    // Each delivered event that asks for a rerender adds one to the count.
    if ((call.out.out_flags & PF_OutFlag_FORCE_RERENDER) != 0) ++rerenderRequests;
    return err;
}

}  // namespace aehost
