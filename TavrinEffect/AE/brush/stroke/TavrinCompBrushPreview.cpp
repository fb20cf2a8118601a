// The live preview of the stroke being painted: the stroke memory, drawn into a layer picture, laid over
// the visible part of the window through the window-to-layer mapping of the event, so that the stroke is
// seen while it is painted, before a render has caught up.
#include <algorithm>
#include <cmath>

#include "TavrinCompBrush.h"
#include "ui/OXLD_GraphicPortBitmap.h"
#include "ui/OX_Draw.h"
#include "ui/TavrinPortData.h"
#include "ui/UIeventData.h"

namespace tavrin {

namespace {

constexpr std::int32_t kPaintModeStroke = -1;
constexpr std::int32_t kPaintModeFastPreview = 1;
constexpr std::int32_t kDrawModeFrame = 1;
constexpr std::int32_t kDrawOperationUnPaint = 4;

/// Window pixel (x, y) to layer pixel: an affine map measured at the corners of the area (the host maps
/// whole points, so the far corners keep the rounding small).
struct WindowToLayerMap {
    double x0 = 0, y0 = 0, dxx = 0, dxy = 0, dyx = 0, dyy = 0;
};

bool MeasureMap(const UIeventData& event, const OX_Rect& area, WindowToLayerMap& map) {
    if (event.windowToLayer == nullptr) return false;
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return false;
    const auto at = [&](int x, int y) {
        return event.windowToLayer(event, {std::int16_t(x), std::int16_t(y)});
    };
    const OX_WindowPoint o = at(area.left, area.top), r = at(area.right, area.top),
                         b = at(area.left, area.bottom);
    map = {double(o.x),           double(o.y),           double(r.x - o.x) / w,
           double(r.y - o.y) / w, double(b.x - o.x) / h, double(b.y - o.y) / h};
    return true;
}

std::uint8_t Byte(float v) {
    return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

/// Host-order bytes (alpha, red, green, blue) of the window area: each window pixel takes the layer pixel
/// under its centre, its alpha scaled by the opacity.
std::vector<std::uint8_t> WindowPixels(const std::vector<PF_PixelFloat>& layer, std::int32_t lw,
                                       std::int32_t lh, const WindowToLayerMap& map, int w, int h,
                                       float opacity) {
    std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h) * 4, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const auto lx = std::int64_t(std::floor(map.x0 + cx * map.dxx + cy * map.dyx));
            const auto ly = std::int64_t(std::floor(map.y0 + cx * map.dxy + cy * map.dyy));
            if (lx < 0 || ly < 0 || lx >= lw || ly >= lh) continue;
            const PF_PixelFloat& p = layer[std::size_t(ly) * std::size_t(lw) + std::size_t(lx)];
            std::uint8_t* o = &out[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            o[0] = Byte(p.alpha * opacity), o[1] = Byte(p.red), o[2] = Byte(p.green), o[3] = Byte(p.blue);
        }
    }
    return out;
}

}  // namespace

void TavrinCompBrush::DrawStrokePreview(UIeventData& event) {
    if (!m_handler) return;
    const TavrinPortData& data = *PortData();
    const bool showing = data.paintMode == kPaintModeStroke || data.paintMode == kPaintModeFastPreview;
    if (!showing || !StrokeOpen()) {
        // The render shows the stroke from here on.
        m_previewBitmap.reset();
        return;
    }
    std::int32_t drawMode = kDrawModeFrame, drawOperation = 1;
    {
        std::lock_guard<std::mutex> lock(m_handler->Mutex());
        drawMode = m_handler->Params().drawMode;
        drawOperation = m_handler->StreakEraser() ? kDrawOperationUnPaint : m_handler->Params().drawOperation;
    }
    std::vector<PF_PixelFloat> layer;
    std::int32_t lw = 0, lh = 0;
    WindowToLayerMap map;
    const OX_Rect area = event.currentArea;
    if (m_port->StrokePreviewImage(drawMode, drawOperation, layer, lw, lh) && MeasureMap(event, area, map)) {
        const int w = area.right - area.left, h = area.bottom - area.top;
        const std::vector<std::uint8_t> pixels = WindowPixels(layer, lw, lh, map, w, h, data.opacity / 100);
        m_previewBitmap = std::make_unique<OXLD_GraphicPortBitmap>();
        m_previewBitmap->CopyMemToNewBitmap(event, w, h, pixels.data());
        m_previewOrigin = {std::int16_t(std::max(area.left, 0)), std::int16_t(std::max(area.top, 0))};
    }
    // Without a visible area or samples the last picture is still shown.
    if (m_previewBitmap == nullptr) return;
    if (DRAWBOT_ImageRef image = m_previewBitmap->ImageForThisDraw(event)) {
        OX_DrawImage(event, {m_previewOrigin.y, m_previewOrigin.x, 0, 0}, image);
        event.redrawRequest = 2;
    }
}

}  // namespace tavrin
