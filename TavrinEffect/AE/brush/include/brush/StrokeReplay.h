// Replays a recorded pen stroke through the engine, headless: the recording's own times drive the clock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brush/StrokeRasterizationHandler.h"

/// Reads a pen recording: one sample a line, "time x y pressure" as decimal numbers. The pen is down while
/// the pressure is above 0. False, with error set, on a line that does not hold four numbers.
bool ParsePenRecording(std::string_view text, std::vector<OX_PointerSampleData>& samples, std::string& error);
/// Reads a recording file; false with error set when it cannot be read or parsed.
bool LoadPenRecording(const std::string& path, std::vector<OX_PointerSampleData>& samples,
                      std::string& error);

/// Feeds the samples to the handler's buffer perSample at a time, running one cycle each time with the clock
/// at the newest sample's time, and ends the stroke into renderData. The handler must have its brush and
/// raster set.
void ReplayStroke(StrokeRasterizationHandler& handler, const std::vector<OX_PointerSampleData>& samples,
                  TavrinStrokeRenderData& renderData, int perCycle = 1);
