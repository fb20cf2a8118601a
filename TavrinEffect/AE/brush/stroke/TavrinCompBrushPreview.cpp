// The live previews of the composition window, each a layer picture laid over the visible part of the
// window through the window-to-layer mapping of the event: the stroke being painted (the stroke memory),
// seen before a render has caught up, and the region the fill tool would fill at the pointer.
#include <algorithm>
#include <cmath>

#include "ParamPositions.h"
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
constexpr const char* kFullResolutionText = "Fill requires full resolution";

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

bool Empty(const OX_Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

/// The layer picture over the window area as a new bitmap; null without a window-to-layer mapping.
std::unique_ptr<OXLD_GraphicPortBitmap> LayerPictureBitmap(UIeventData& event, const OX_Rect& area,
                                                           const std::vector<PF_PixelFloat>& layer,
                                                           std::int32_t lw, std::int32_t lh, float opacity) {
    WindowToLayerMap map;
    if (!MeasureMap(event, area, map)) return nullptr;
    const int w = area.right - area.left, h = area.bottom - area.top;
    const std::vector<std::uint8_t> pixels = WindowPixels(layer, lw, lh, map, w, h, opacity);
    auto bitmap = std::make_unique<OXLD_GraphicPortBitmap>();
    bitmap->CopyMemToNewBitmap(event, w, h, pixels.data());
    return bitmap;
}

void DrawKept(UIeventData& event, OXLD_GraphicPortBitmap* bitmap, OX_WindowPoint origin) {
    if (bitmap == nullptr) return;
    if (DRAWBOT_ImageRef image = bitmap->ImageForThisDraw(event)) {
        OX_DrawImage(event, {origin.y, origin.x, 0, 0}, image);
        event.redrawRequest = 2;
    }
}

}  // namespace

// The event's area from the window's top left up to the composition's far edges in window pixels.
OX_Rect TavrinCompBrush::VisibleArea(const UIeventData& event) {
    OX_Rect area = event.currentArea;
    area.top = std::max(area.top, 0);
    area.left = std::max(area.left, 0);
    std::int32_t width = 0, height = 0;
    if (m_port->GetCompDimensions(width, height)) {
        const float perCompPixel = WindowPerCompPixel();
        area.bottom = std::min(area.bottom, std::int32_t(float(height) * perCompPixel));
        area.right = std::min(area.right, std::int32_t(float(width) * perCompPixel));
    }
    return area;
}

void TavrinCompBrush::DrawStrokePreview(UIeventData& event) {
    if (!m_handler) return;
    const TavrinPortData& data = *PortData();
    const bool showing = data.paintMode == kPaintModeStroke || data.paintMode == kPaintModeFastPreview;
    if (!showing || !StrokeOpen()) {
        // The render shows the stroke from here on.
        m_previewBitmap.reset();
        m_previewBuffer.clear();
        return;
    }
    std::int32_t drawMode = kDrawModeFrame, drawOperation = 1;
    {
        std::lock_guard<std::mutex> lock(m_handler->Mutex());
        drawMode = m_handler->Params().drawMode;
        drawOperation = m_handler->StreakEraser() ? kDrawOperationUnPaint : m_handler->Params().drawOperation;
    }
    std::int32_t lw = 0, lh = 0;
    const OX_Rect area = VisibleArea(event);
    if (!Empty(area) && m_port->StrokePreviewImage(drawMode, drawOperation, m_previewBuffer, lw, lh)) {
        if (auto bitmap = LayerPictureBitmap(event, area, m_previewBuffer, lw, lh, data.opacity / 100)) {
            m_previewBitmap = std::move(bitmap);
            m_previewOrigin = {std::int16_t(area.left), std::int16_t(area.top)};
        }
    }
    // Without a visible area or samples the last picture is still shown.
    DrawKept(event, m_previewBitmap.get(), m_previewOrigin);
}

// The toolbox over the window takes the pointer from the brush.
bool TavrinCompBrush::PointerOverBrush(const UIeventData& event) {
    OXBaseUIElement* root = GetMainUiContainer(GlobalData());
    return root != nullptr && root->DetectHit(event.windowPoint.x, event.windowPoint.y) == this;
}

void TavrinCompBrush::DrawFillPreview(UIeventData& event) {
    std::int32_t drawMode = 0, drawOperation = 0;
    m_port->ReadTool(drawMode, drawOperation);
    if (!IsFillTool(drawMode, drawOperation)) {
        m_fillPreviewBitmap.reset();
        m_port->ReleaseFillPreview();
        return;
    }
    if (event.SpaceBarHeld() || !PointerOverBrush(event)) return;
    const double opacity = m_port->ParamValue(kParamFillPreviewOpacity) / 100;
    if (opacity <= 0) return;
    // A fill grows on the frame's full-resolution pixels only.
    if (!m_port->FullResolution()) {
        DrawVeil(event, kFullResolutionText);
        return;
    }
    const OX_Rect area = VisibleArea(event);
    if (Empty(area) || event.windowToLayer == nullptr) return;
    // The press point while the button is down: the fill lands where the press was.
    const OX_WindowPoint pointer = event.buttonHeld ? event.pressPoint : event.windowPoint;
    std::vector<PF_PixelFloat> layer;
    std::int32_t lw = 0, lh = 0;
    if (!m_port->FillPreviewImage(event.windowToLayer(event, pointer), layer, lw, lh)) return;
    m_fillPreviewBitmap = LayerPictureBitmap(event, area, layer, lw, lh, float(opacity));
    m_fillPreviewOrigin = {std::int16_t(area.left), std::int16_t(area.top)};
    DrawKept(event, m_fillPreviewBitmap.get(), m_fillPreviewOrigin);
}

}  // namespace tavrin
