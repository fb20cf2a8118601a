// The render data's hold on the stroke part of the conversion, without the brush engine's types: the
// render data's own units also see the paint entities, whose raster type shares a name with the
// engine's.
#pragma once

#include <memory>
#include <shared_mutex>

namespace tavrin {

struct StrokeConversionData;

struct StrokeConversionDataDeleter {
    void operator()(StrokeConversionData* data) const;
};
using StrokeConversionDataPtr = std::unique_ptr<StrokeConversionData, StrokeConversionDataDeleter>;

/// Empty stroke grids guarded by `lock` (the render data's render mutex).
StrokeConversionDataPtr MakeStrokeConversionData(std::shared_mutex& lock);
/// The lock the conversion takes exclusively and renderers take shared.
std::shared_mutex& StrokeConversionLock(StrokeConversionData& data);

}  // namespace tavrin
