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
#include "ui/UIConverters.h"
#include "ui/UIeventData.h"

namespace tavrin {

namespace {

constexpr std::int32_t kPaintModeStroke = -1;
constexpr std::int32_t kPaintModeFastPreview = 1;
constexpr std::int32_t kDrawModeFrame = 1;
constexpr std::int32_t kDrawOperationUnPaint = 4;
constexpr const char* kFullResolutionText = "Fill requires full resolution";
constexpr double kFixedOne = 65536.0;  // 1.0 in the host's 16.16 fixed point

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

// The window-to-layer map of the area (counted from its top left): a 3D layer's through the camera
// (TransformPreview3D: the picture follows the layer's perspective), a 2D layer's measured.
bool PreviewMap(const UIeventData& event, TavrinCompBrushPort& port, const OX_Rect& area,
                WindowToLayerMap& map) {
    WindowToLayerMap window;
    if (!port.ViewToLayer3D(window)) return MeasureMap(event, area, map);
    map = Rebased(window, area.left, area.top);
    return true;
}

std::uint8_t Byte(float v) {
    return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

/// The window pixels of `part` (window coordinates, inside `area`) in the bitmap that covers `area`, in
/// port order (blue, green, red, alpha): each takes the layer pixel under its centre, its alpha scaled by
/// the opacity; outside the layer it is transparent.
void ComposeWindowPart(const std::vector<PF_PixelFloat>& layer, std::int32_t lw, std::int32_t lh,
                       const WindowToLayerMap& map, const OX_Rect& area, const OX_Rect& part, float opacity,
                       OXLD_GraphicPortBitmap& bitmap) {
    for (int y = part.top; y < part.bottom; ++y) {
        std::uint8_t* row = bitmap.Pixels() + std::size_t(y - area.top) * std::size_t(bitmap.Width()) * 4;
        for (int x = part.left; x < part.right; ++x) {
            double fx = 0, fy = 0;
            const bool seen = MapToLayer(map, x - area.left + 0.5, y - area.top + 0.5, fx, fy);
            const auto lx = std::int64_t(std::floor(fx)), ly = std::int64_t(std::floor(fy));
            std::uint8_t* o = row + std::size_t(x - area.left) * 4;
            if (!seen || lx < 0 || ly < 0 || lx >= lw || ly >= lh) {
                std::fill_n(o, 4, std::uint8_t(0));
                continue;
            }
            const PF_PixelFloat& p = layer[std::size_t(ly) * std::size_t(lw) + std::size_t(lx)];
            o[0] = Byte(p.blue), o[1] = Byte(p.green), o[2] = Byte(p.red), o[3] = Byte(p.alpha * opacity);
        }
    }
}

bool Empty(const OX_Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

bool SameRect(const OX_Rect& a, const OX_Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

OX_Rect Intersection(const OX_Rect& a, const OX_Rect& b) {
    return {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
            std::min(a.right, b.right)};
}

/// A new bitmap of the area holding the whole layer picture; null when the host gives no memory.
std::unique_ptr<OXLD_GraphicPortBitmap> LayerPictureBitmap(UIeventData& event, const OX_Rect& area,
                                                           const WindowToLayerMap& map,
                                                           const std::vector<PF_PixelFloat>& layer,
                                                           std::int32_t lw, std::int32_t lh, float opacity) {
    auto bitmap = std::make_unique<OXLD_GraphicPortBitmap>();
    if (bitmap->CreateMemOnly(event, area.right - area.left, area.bottom - area.top) == nullptr)
        return nullptr;
    ComposeWindowPart(layer, lw, lh, map, area, area, opacity, *bitmap);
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

WindowToLayerMap Rebased(const WindowToLayerMap& m, double left, double top) {
    const double w = 1 + left * m.px + top * m.py;
    return {(m.x0 + left * m.dxx + top * m.dyx) / w,
            (m.y0 + left * m.dxy + top * m.dyy) / w,
            m.dxx / w,
            m.dxy / w,
            m.dyx / w,
            m.dyy / w,
            m.px / w,
            m.py / w};
}

// The event's area inside the window and inside the composition as the window shows it: the composition's
// pixel (0, 0) lies at the window point of the host's source-to-frame mapping, which a pasteboard or a pan
// moves away from the window's corner.
OX_Rect TavrinCompBrush::VisibleArea(const UIeventData& event) {
    OX_Rect area = event.currentArea;
    area.top = std::max(area.top, 0);
    area.left = std::max(area.left, 0);
    std::int32_t width = 0, height = 0;
    if (m_port->GetCompDimensions(width, height)) {
        PF_FixedPoint origin{0, 0};
        if (event.windowType == kUIWindowComp) SourceToFrameFixed(event, origin);
        const auto left = std::int32_t(std::floor(double(origin.x) / kFixedOne));
        const auto top = std::int32_t(std::floor(double(origin.y) / kFixedOne));
        const float perCompPixel = WindowPerCompPixel();
        area = Intersection(area, {top, left, top + std::int32_t(float(height) * perCompPixel),
                                   left + std::int32_t(float(width) * perCompPixel)});
    }
    return area;
}

void TavrinCompBrush::DrawStrokePreview(UIeventData& event) {
    if (!m_handler) return;
    const TavrinPortData& data = *PortData();
    const bool live =
        StrokeOpen() && (data.paintMode == kPaintModeStroke || data.paintMode == kPaintModeFastPreview);
    std::int32_t conversionCount = 0;
    const bool renderedSince = m_port->TakeRenderCaughtUp(conversionCount);
    // A closed stroke stays in the window until a render that shows it has run: dropped at once, the
    // window would show the frame without it meanwhile. After a render the open stroke's picture is made
    // again from the stroke memory; another frame never shows this one's stroke.
    const bool keep =
        !renderedSince && (live || conversionCount != 0) && m_previewTime == m_port->CurrentTime();
    if (!keep) DropStrokePreview();
    if (live) UpdateStrokePreview(event, data);
    // Without a visible area or samples the last picture is still shown.
    DrawKept(event, m_previewBitmap.get(), m_previewOrigin);
}

void TavrinCompBrush::UpdateStrokePreview(UIeventData& event, const TavrinPortData& data) {
    std::int32_t drawMode = kDrawModeFrame, drawOperation = 1;
    {
        std::lock_guard<std::mutex> lock(m_handler->Mutex());
        drawMode = m_handler->Params().drawMode;
        drawOperation = m_handler->StreakEraser() ? kDrawOperationUnPaint : m_handler->Params().drawOperation;
    }
    std::int32_t lw = 0, lh = 0;
    OX_Rect changed{};
    const OX_Rect area = VisibleArea(event);
    WindowToLayerMap map;
    if (Empty(area) || !PreviewMap(event, *m_port, area, map) ||
        !m_port->StrokePreviewImage(drawMode, drawOperation, m_previewBuffer, lw, lh, changed))
        return;
    const float opacity = data.opacity / 100;
    const bool sameView = m_previewBitmap != nullptr && SameRect(area, m_previewArea) &&
                          map == m_previewMap && opacity == m_previewOpacity;
    if (sameView) {
        // Only the window part of the rows the conversions changed is laid anew.
        const OX_Rect part = Intersection(area, GetStrokeSegmentDestRect(event, changed));
        if (!Empty(part))
            ComposeWindowPart(m_previewBuffer, lw, lh, map, area, part, opacity, *m_previewBitmap);
    } else if (auto bitmap = LayerPictureBitmap(event, area, map, m_previewBuffer, lw, lh, opacity)) {
        m_previewBitmap = std::move(bitmap);
        m_previewArea = area, m_previewMap = map, m_previewOpacity = opacity;
        m_previewOrigin = {std::int16_t(area.left), std::int16_t(area.top)};
    }
    m_previewTime = m_port->CurrentTime();
}

// The window rectangle of a layer rectangle (end-exclusive): the bounding box of its corners in the
// window, widened by two pixels for the host's whole-pixel mapping and the window pixels' centres.
OX_Rect TavrinCompBrush::GetStrokeSegmentDestRect(const UIeventData& event, const OX_Rect& layerRect) {
    if (Empty(layerRect)) return {};
    if (event.layerToWindow == nullptr) return event.currentArea;
    constexpr std::int32_t kMargin = 2;
    OX_Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const std::int32_t y : {layerRect.top, layerRect.bottom}) {
        for (const std::int32_t x : {layerRect.left, layerRect.right}) {
            const OX_WindowPoint w = event.layerToWindow(event, {std::int16_t(x), std::int16_t(y)});
            box = {std::min(box.top, std::int32_t(w.y)), std::min(box.left, std::int32_t(w.x)),
                   std::max(box.bottom, std::int32_t(w.y)), std::max(box.right, std::int32_t(w.x))};
        }
    }
    return {box.top - kMargin, box.left - kMargin, box.bottom + kMargin, box.right + kMargin};
}

void TavrinCompBrush::DropStrokePreview() {
    m_previewBitmap.reset();
    m_previewBuffer.clear();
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
    WindowToLayerMap map;
    if (!PreviewMap(event, *m_port, area, map)) return;
    m_fillPreviewBitmap = LayerPictureBitmap(event, area, map, layer, lw, lh, float(opacity));
    m_fillPreviewOrigin = {std::int16_t(area.left), std::int16_t(area.top)};
    DrawKept(event, m_fillPreviewBitmap.get(), m_fillPreviewOrigin);
}

}  // namespace tavrin
