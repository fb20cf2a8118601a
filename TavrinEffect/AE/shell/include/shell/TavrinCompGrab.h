// Composition-buffer grabs, the requester's side: a press leaves its pending grab in the session block and
// asks the monitor to render the composition; the monitor calls the instance back, which then serves every
// pending grab from the rendered world.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ae/AE_Effect.h"
#include "foundation/OX_GenericImageBuffer.h"

struct SequenceDataVars;
class TextureInfo;
namespace tavrin {
struct StrokeGrabRect;
}

/// Asks the monitor to render the calling instance's composition at full resolution as float pixels at the
/// composition time of the layer's current time, and to call this instance back. False when the request
/// could not be made (no monitor, no effect): no call back will come.
bool RequestCompBufferGrab(PF_InData* in_data);

/// A number as script text: the stream's default formatting, with a decimal point whatever the locale.
std::string floatToString(double value);

/// The grabbed world as a float image view; an empty view for a world without pixels.
OX_GenericImageBuffer GrabbedWorldView(const PF_LayerDef& world);

/// Runs the script on the monitor's idle call, waking it.
void RunScriptOnIdleNow(const SPBasicSuite* basic, const std::string& script);

/// Capture as paint: the world becomes the clone source and, placed with its top-left corner at minus the
/// grab point (the layer's origin in the composition), frame paint of the current frame in a new
/// frame-paint entity that keeps the old frame's paint; the frame's fill keyframe is reset to none. One
/// undo group. Needs the layer's size in in_data.
void CopyBufferIntoFramePaintBuffer(PF_InData* in_data, SequenceDataVars& block, const PF_LayerDef& world);

/// The layer region that a capture covers: the texture placed at (-originX, -originY), cut to the grid,
/// end-exclusive.
tavrin::StrokeGrabRect CaptureRegion(int32_t gridWidth, int32_t gridHeight, int32_t textureWidth,
                                     int32_t textureHeight, int32_t originX, int32_t originY);

/// Reads the brush palette's brush folder setting into the global data (a doubled backslash read as one);
/// an empty answer, or a folder too long for the global data, leaves it as it was.
void LoadBrushPath(PF_InData* in_data);

/// New texture brush: the square of side grabTextureSize centred on the grab point (clipped to the world)
/// becomes a brush of the brush store and the instance's active brush, and is written as
/// "<brush folder>/<identifier>.png", which the panel is told of. Without a brush folder the user is only
/// asked to open the brush palette.
void MakeNewTextureFromBuffer(PF_InData* in_data, SequenceDataVars& block, const PF_LayerDef& world);

/// RGBA bytes of the texture, row after row: each channel clamped to 0..1, times 255, truncated.
std::vector<std::uint8_t> TextureToRgba(const TextureInfo& texture);
