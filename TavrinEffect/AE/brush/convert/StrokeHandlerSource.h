// The stroke conversion's view of the rasterization handler: its mutex, raster, clone buffer, bounds and
// flags. Every accessor is used with Mutex() held, as the conversion does.
#pragma once

#include "StrokeConversion.h"
#include "brush/StrokeRasterizationHandler.h"

namespace tavrin {

class StrokeHandlerConversionSource : public StrokeConversionSource {
  public:
    explicit StrokeHandlerConversionSource(StrokeRasterizationHandler& handler) : m_handler(handler) {}

    std::mutex& Mutex() override { return m_handler.m_mutex; }
    TextureInfo* RasterBuffer() override { return m_handler.m_rasterBuffer; }
    TextureInfo* CloneBuffer() override { return m_handler.m_cloneBuffer.get(); }
    StrokeBounds& ConversionBounds() override { return m_handler.m_conversionBounds; }
    StrokeBounds& MergeBounds() override { return m_handler.m_mergeBounds; }
    bool& RasterDirty() override { return m_handler.m_rasterDirty; }
    bool& CloneDirty() override { return m_handler.m_cloneDirty; }
    void ClearFirstRasterChanged() override { m_handler.m_rasterChanged[0] = false; }
    void EndStrokeFlags() override;

  private:
    StrokeRasterizationHandler& m_handler;
};

}  // namespace tavrin
