// daubrix-host ui-snapshot's stroke pictures: the composition window over its layer while a Fast Preview
// stroke is still open (the window's live preview of it), and the brush cursor over the layer.
#pragma once

#include <iterator>
#include <string>

#include "aehost/AeHost.h"
#include "aehost/SessionTimeline.h"

namespace aehost {

/// File names written into the output folder.
inline constexpr char kStrokePreviewSnapshot[] = "composition_stroke_preview.png";
inline constexpr char kBrushCursorSnapshot[] = "composition_brush_cursor.png";

/// The composition of the stroke pictures, shown at zoom 1; its one layer fills it.
inline constexpr int kSnapshotCompWidth = 320;
inline constexpr int kSnapshotCompHeight = 180;
/// The window point of the composition's pixel (0, 0): the pasteboard lies round it.
inline constexpr PF_Point kSnapshotCompOrigin{100, 60};
/// The stroke: straight runs between these composition points, painted with a round brush of this size
/// and colour.
inline constexpr PF_Point kSnapshotStrokePath[] = {{40, 130}, {110, 50}, {180, 130}, {250, 50}};
inline constexpr std::size_t kSnapshotStrokePoints = std::size(kSnapshotStrokePath);
inline constexpr int kSnapshotBrushSize = 16;
inline constexpr unsigned char kSnapshotStrokeColour[3] = {230, 40, 40};
/// Where the pointer rests for the cursor picture (composition pixels): over the layer, off the stroke.
inline constexpr PF_Point kSnapshotCursorPoint{285, 140};

/// The layer's plate at a pixel: opaque, green growing downwards and blue rightwards, never near the
/// stroke's red nor the cursor's orange.
inline PF_Pixel SnapshotPlateAt(int x, int y) {
    return {255, 20, static_cast<A_u_char>(60 + y * 100 / kSnapshotCompHeight),
            static_cast<A_u_char>(120 + x * 100 / kSnapshotCompWidth)};
}

/// A fresh folder under the system's temporary folder, removed with everything in it when dropped.
class ScratchFolder {
  public:
    /// Throws std::runtime_error when it cannot be made.
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

/// Gives the layer's composition the pictures' size and frame rate and the layer the plate (written as
/// an image into `folder`). Throws std::runtime_error when the plate cannot be written.
void DressSnapshotLayer(AeHost& host, Layer& layer, const std::string& folder);

/// On the instance of the dressed layer: renders the layer's frame as the viewer shows it, paints the
/// stroke in a composition window (the data folder picked as the user picks it) and writes the window
/// while the stroke is open, then with the brush cursor at rest over the layer; idles until the stroke
/// closes. Needs the monitor loaded and `dataFolder` from UseDataRoot. Throws std::runtime_error for
/// effect errors, a preview that never shows and pictures that cannot be written.
void WriteStrokeSnapshots(AeHost& host, EffectModule& effect, EffectInstance& instance,
                          SessionTimeline& timeline, const std::string& dataFolder,
                          const std::string& outDir);

}  // namespace aehost
