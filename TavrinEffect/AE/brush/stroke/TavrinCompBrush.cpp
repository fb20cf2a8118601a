#include "TavrinCompBrush.h"

namespace tavrin {

TavrinCompBrush::TavrinCompBrush(OX_UIGlobalData* globalData, TavrinCompBrushPort& port)
    : TavrinCompBrushElement(globalData), m_port(port) {}

TavrinCompBrush::~TavrinCompBrush() {
    DropHandler();
    m_port.StrokeInProgress(false);
}

void TavrinCompBrush::Activate() {
    if (m_handler) return;
    m_handler = std::make_unique<StrokeRasterizationHandler>();
    m_stroke = std::make_unique<BrushStrokeLifecycle>(m_port, *m_handler);
}

// The thread reads the handler, its raster and the open record: it is stopped before any of them goes.
void TavrinCompBrush::DropHandler() {
    if (m_handler) m_handler->StopThread();
    m_stroke.reset();
    m_handler.reset();
    m_raster.reset();
}

void TavrinCompBrush::Deactivate() {
    if (!m_handler) return;
    BrushStrokeEnd();
    DropHandler();
    m_port.StrokeInProgress(false);
}

void TavrinCompBrush::SetStrokeGrabData() {
    std::int32_t width = 0, height = 0;
    m_port.LayerSize(width, height);
    if (!m_raster || m_raster->Width() != width || m_raster->Height() != height) {
        m_raster = std::make_unique<TextureInfo>(width, height);
        m_handler->SetBuffers(m_raster.get());
    }
    const StrokeRasterizeBrushParams params = m_port.ReadBrushParams();
    if (params != m_handler->Params()) m_handler->SetBrushParameters(params);
    const StrokeSnapshot snapshot = m_port.Snapshot();
    zeroBrush = snapshot.alpha == 0 || snapshot.opacity == 0 || params.flow == 0;
    m_handler->LaunchThread();
}

void TavrinCompBrush::MouseDown() {
    if (!m_handler) Activate();
    m_strokePress = m_port.StrokeOperation();
    if (!m_strokePress) {
        BrushStrokeEnd();  // another operation ends the open stroke
        return;
    }
    if (!m_stroke->Open()) SetStrokeGrabData();
    {
        std::lock_guard<std::mutex> lock(Mutex());
        mouseDownInStroke = buttonDown = true;
    }
    m_stroke->MouseDown(m_port.Snapshot());
}

void TavrinCompBrush::MouseUp() {
    {
        std::lock_guard<std::mutex> lock(Mutex());
        mouseDownInStroke = buttonDown = false;
    }
    if (m_strokePress && m_stroke) m_stroke->MouseUp();
    m_strokePress = false;
}

void TavrinCompBrush::Idle() {
    if (!m_stroke) return;
    if (m_stroke->Idle()) {
        // A host undo took the open stroke away: a fresh handler, nothing of the old one kept.
        DropHandler();
        Activate();
        return;
    }
    if (!m_stroke->Open()) SetStrokeGrabData();
}

void TavrinCompBrush::WindowResize() {
    BrushStrokeEnd();
    OXBaseUIElement::WindowResize();
}

void TavrinCompBrush::BrushStrokeEnd() {
    if (m_stroke) m_stroke->End();
}

void TavrinCompBrush::StopStrokeThreads() {
    if (m_handler) m_handler->StopThread();
}

double TavrinCompBrush::SecondsSinceLastMouseUp() const {
    if (!m_stroke) return 1e9;
    return m_port.Now() - m_stroke->LastReleaseTime();
}

}  // namespace tavrin
