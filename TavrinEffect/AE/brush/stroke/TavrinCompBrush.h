// The brush tool of the composition window: the element that receives the stroke presses and keeps the
// rasterization handler and the stroke's life. The effect side of each event (the brush values, times,
// undo steps, conversions) comes through TavrinCompBrushPort.
#pragma once

#include <cstdint>
#include <memory>

#include "BrushStrokeLifecycle.h"
#include "TavrinMainCompUI.h"

namespace tavrin {

/// The per-event side of the effect that the brush element needs.
class TavrinCompBrushPort : public StrokeLifecycleHost {
  public:
    /// The brush values of the current event.
    virtual StrokeSnapshot Snapshot() = 0;
    /// The press paints a stroke (brush tool without a modifier that picks another operation).
    virtual bool StrokeOperation() = 0;
    /// The layer size the stroke raster has.
    virtual void LayerSize(std::int32_t& width, std::int32_t& height) = 0;
};

class TavrinCompBrush : public TavrinCompBrushElement {
  public:
    TavrinCompBrush(OX_UIGlobalData* globalData, TavrinCompBrushPort& port);
    /// Stops the handler's thread before the handler goes.
    ~TavrinCompBrush() override;

    void Activate() override;
    void Deactivate() override;
    void MouseDown() override;
    void MouseUp() override;
    void Idle() override;
    void WindowResize() override;

    void BrushStrokeEnd() override;
    void StopStrokeThreads() override;
    void CreateBrushCursor() override {}
    double SecondsSinceLastMouseUp() const override;
    bool StrokeOpen() const override { return m_stroke != nullptr && m_stroke->Open(); }

    bool Activated() const { return m_handler != nullptr; }
    BrushStrokeLifecycle* Stroke() { return m_stroke.get(); }
    StrokeRasterizationHandler* Handler() { return m_handler.get(); }

  private:
    /// Makes the raster of the layer's size, brings the brush in line and starts the thread (once).
    void SetStrokeGrabData();
    void DropHandler();

    TavrinCompBrushPort& m_port;
    bool m_strokePress = false;
    std::unique_ptr<TextureInfo> m_raster;
    // Declared after the raster: destroyed first, with its thread stopped.
    std::unique_ptr<StrokeRasterizationHandler> m_handler;
    std::unique_ptr<BrushStrokeLifecycle> m_stroke;
};

}  // namespace tavrin
