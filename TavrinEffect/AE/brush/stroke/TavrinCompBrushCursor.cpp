// The brush element's cursor and its two interactive drags: the cursor shows the brush's stamp at its
// size in the window, framed by its outline; a Ctrl drag resizes the brush and, with Ctrl released,
// changes its hardness.
#include <algorithm>
#include <cmath>

#include "ParamPositions.h"
#include "TavrinCompBrush.h"
#include "brush/BrushCursorPicture.h"
#include "ui/TavrinPortData.h"
#include "ui/UIConverters.h"
#include "ui/UIeventData.h"

namespace tavrin {

namespace {

// The fill cursor is a small crosshair whatever the brush.
constexpr int kFillCursorDiameter = 9;
// The brush's side in the window plus the outline's margin of two pixels on each side.
constexpr int kCursorMargin = 4;
constexpr double kSizeMin = 1, kSizeMax = 1000;
constexpr double kHardnessMin = 0, kHardnessMax = 100;
constexpr const char* kBrushSizeCallback = "dbx_brush_size_callback";
constexpr const char* kBrushHardnessCallback = "dbx_brush_hardness_callback";
const BrushColor kOutlineShadow{0.25f, 0.125f, 0, 1};
const BrushColor kOutline{1, 0.5f, 0, 1};

// Layer pixels either side of the pointer over which the layer's scale is measured: short, since a 3D
// layer's scale changes across it, and long enough for the fixed-point mapping.
constexpr float kScaleSpan = 4;
constexpr double kFixedOne = 65536.0;

bool IsFillOperation(MouseOperation op) {
    return op == MouseOperation::opFill || op == MouseOperation::opFillTolerance;
}

}  // namespace

float TavrinCompBrush::WindowPerCompPixel() const {
    const UIeventData* event = Event();
    // The window scale counts composition pixels per window pixel.
    return event != nullptr && event->windowScale > 0 ? 1.0f / event->windowScale : 1.0f;
}

// The brush paints in layer pixels, so the cursor follows the layer's scale in the composition too (the
// resize outline is laid in the layer as well): the host's layer-to-composition mapping at the current
// time, measured along both layer axes at the pointer, times the window's zoom. A layer window shows the
// layer itself; without the host's mapping points pass unchanged and the zoom alone remains.
float TavrinCompBrush::WindowPerLayerPixel() const {
    const UIeventData* event = Event();
    const float perCompPixel = WindowPerCompPixel();
    if (event == nullptr || event->windowType != kUIWindowComp) return perCompPixel;
    const OX_FloatPoint at =
        CompFrame2LayerFloat(*event, {float(event->windowPoint.x), float(event->windowPoint.y)});
    const auto toComp = [&](float dx, float dy) {
        PF_FixedPoint p{PF_Fixed(std::lround((at.x + dx) * kFixedOne)),
                        PF_Fixed(std::lround((at.y + dy) * kFixedOne))};
        LayerToCompFixed(*event, p);
        return p;
    };
    const auto length = [&](float dx, float dy) {
        const PF_FixedPoint a = toComp(-dx, -dy), b = toComp(dx, dy);
        return std::hypot(double(b.x) - double(a.x), double(b.y) - double(a.y)) / kFixedOne;
    };
    const double layerScale = (length(kScaleSpan, 0) + length(0, kScaleSpan)) / (4 * kScaleSpan);
    return std::isfinite(layerScale) && layerScale > 0 ? float(layerScale) * perCompPixel : perCompPixel;
}

TavrinCursorData TavrinCompBrush::CursorInputs(MouseOperation op, float windowDiameter) {
    const TavrinPortData& data = *PortData();
    const bool fill = IsFillOperation(op);
    TavrinCursorData c;
    c.brushUID = fill ? 0 : m_port->ReadBrushParams().textureBrushUID;
    c.colour[0] = data.brushColor.red, c.colour[1] = data.brushColor.green;
    c.colour[2] = data.brushColor.blue, c.colour[3] = data.brushColor.alpha;
    c.side = fill ? kFillCursorDiameter : static_cast<std::int32_t>(windowDiameter) + kCursorMargin;
    c.hardness = std::int32_t(data.hardness), c.angle = std::int32_t(data.angle);
    c.roundness = std::int32_t(data.roundness), c.opacity = std::int32_t(data.opacity);
    c.flow = std::int32_t(data.flow), c.alpha = std::int32_t(data.alpha);
    c.showBrush = data.showBrushInCursor;
    c.opNewBrush = op == MouseOperation::opNewBrush, c.opCloneSource = op == MouseOperation::opCloneSource;
    c.opCapture = op == MouseOperation::opCapture, c.opEyedropper = op == MouseOperation::opEyedropper;
    c.strokeMode = data.strokeMode, c.resizeMode = data.resizeMode, c.featherMode = data.featherMode;
    c.newBrushMode = data.newBrushMode, c.cloneSourceMode = data.cloneSourceMode;
    return c;
}

void TavrinCompBrush::CreateBrushCursor() {
    UIeventData* event = Event();
    const TavrinPortData* data = PortData();
    if (event == nullptr || data == nullptr) return;
    const bool middleHeld = event->buttonHeld && event->mouseButton == kUIMouseMiddle;
    if (event->modifiers.spaceBar || middleHeld) return;
    if (data->resizeMode != 0 || data->featherMode != 0 || data->cloneSourceMode != 0) return;
    const MouseOperation op = OperationNow();
    const float diameter = data->size * WindowPerLayerPixel();
    const TavrinCursorData inputs = CursorInputs(op, diameter);
    const bool rebuild = !(inputs == m_cursorData) || !m_port->BrushCursorCurrent();
    m_cursorData = inputs;
    event->cursorRequest = kUICursorCustom;
    if (op == MouseOperation::opEyedropper) {
        m_port->SetEyedropperCursor();
        event->cursorRequest = kUICursorEyedropper;
        return;
    }
    if (!rebuild) return;
    m_smallCursor = inputs.side < kSmallCursorLimit || op == MouseOperation::opFill;
    CreateBrushCursorImage(inputs, op, IsFillOperation(op) ? kFillCursorDiameter : int(diameter));
}

// The stamp as the brush prints it (unless an operation other than painting is under way), then the
// outline twice: a dark shadow one pixel to the right, and the orange line.
void TavrinCompBrush::CreateBrushCursorImage(const TavrinCursorData& c, MouseOperation op, int diameter) {
    const int side = m_smallCursor ? kSmallCursorSide : c.side;
    TextureInfo picture(HostTextures(), side, side);
    const bool busy = c.opNewBrush || c.opCloneSource || c.opCapture || c.strokeMode || c.resizeMode ||
                      c.featherMode || c.newBrushMode || c.cloneSourceMode;
    if (c.showBrush != 0 && !busy && diameter > 0) {
        StrokeRasterizeBrushParams params = m_port->ReadBrushParams();
        if (IsFillOperation(op)) params.brushKind = kBrushKindParametric;
        const bool textured = params.brushKind == kBrushKindTexture && m_brushTexture &&
                              m_brushTextureUID == params.textureBrushUID;
        // The stamp is shown at the cursor's size: rendering it larger would only be scaled down again.
        params.radius = std::max(float(diameter) / 2, 2.0f);
        TavrinRenderBrushInfo stampMaker(HostTextures());
        const TextureInfo& stamp =
            FillRenderBrush(params, textured ? m_brushTexture.get() : nullptr, stampMaker);
        CompositeStampIntoCursor(
            picture, stamp,
            {float(diameter), params.flipX >= 1, params.flipY >= 1, params.angle, float(c.opacity) / 100.0f});
    }
    DrawCursorOutline(picture, diameter, 1, 0, kOutlineShadow, m_smallCursor);
    DrawCursorOutline(picture, diameter, 0, 0, kOutline, m_smallCursor);
    m_port->SetBrushCursor(picture, side / 2, side / 2);
}

// The value follows the drag's x movement in window pixels, within its range; the cursor hides until
// the release, and the panel hears of the value on the host's idle call.
double TavrinCompBrush::DragBrushValue(UIeventData& event, float& value, double low, double high,
                                       std::int32_t position, const char* panelCallback) {
    const double dx = double(event.windowPoint.x) - double(event.previousWindowPoint.x);
    const double next = std::clamp(double(value) + dx, low, high);
    value = float(next);
    m_port->SetParamValue(position, next);
    m_port->HideCursor();
    m_port->TellPanel(panelCallback, next);
    return next;
}

void TavrinCompBrush::BrushResize(UIeventData& event) {
    TavrinPortData& data = *PortData();
    const double size = DragBrushValue(event, data.size, kSizeMin, kSizeMax, kParamSize, kBrushSizeCallback);
    m_port->StoreGallerySize(float(size));
}

void TavrinCompBrush::BrushFeather(UIeventData& event) {
    TavrinPortData& data = *PortData();
    DragBrushValue(event, data.hardness, kHardnessMin, kHardnessMax, kParamHardness, kBrushHardnessCallback);
}

}  // namespace tavrin
