// What the tool buttons of the composition window and of the effect controls ask of the effect. The
// ports implement it over their port data (the host call, the session block, the parameter and keyframe
// helpers); tests implement it over plain values. Used on the host's UI thread, inside one event.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BrushValues.h"
#include "brush/BrushTexture.h"
#include "ui/OXLD_GraphicPortBitmap.h"

/// The brush values the gallery's previews are drawn from: the brush parameters now, and the brush colour.
struct BrushPreviewValues {
    tavrin::BrushBlock block;
    float colour[4]{1, 1, 1, 1};  ///< red, green, blue, alpha
    bool operator==(const BrushPreviewValues&) const = default;
};

/// The brush gallery's view of its instance.
struct GalleryStateView {
    std::uint64_t stamp = 0;        ///< renewed whenever a brush record or the colour changes
    std::uint64_t activeBrush = 0;  ///< 0: the colour brush
    float colour[4]{1, 1, 1, 1};    ///< the gallery colour: red, green, blue, alpha
};

/// A texture brush the gallery shows, in gallery order.
struct GalleryBrushView {
    std::uint64_t uid = 0;
    bool removable = false;        ///< a memory-only brush (a PNG brush) has no cross
    std::int32_t side = 0;         ///< the thumbnail's side
    std::vector<float> thumbnail;  ///< side x side pixels: alpha, red, green, blue
};

class TavrinToolHost {
  public:
    virtual ~TavrinToolHost() = default;

    /// A parameter's value at the current time (popups and checkboxes as numbers); writes one.
    virtual double GetParamValue(int index) = 0;
    virtual void SetParamValue(int index, double value) = 0;

    /// Ends a stroke in progress in the composition window, if any, so a tool change commits it first.
    virtual void ToolChangePreOp() = 0;
    /// Forgets a picked clone source for painting: clone-pick state, pending clone grab, brush source 1.
    virtual void ClearClonePick() = 0;
    /// Tells the brush palette panel the tool that "Draw Mode" and "Draw Operation" now select.
    virtual void SyncToolData() = 0;

    /// Keyframes of a keyframe stream ("Paint Keyframes" 5, "Fill Keyframes" 6).
    virtual int GetKeyframeCount(int index) = 0;
    /// Opens the effect's undo group unless one is open (the dispatcher closes it after the event).
    virtual void StartUndoGroup() = 0;
    /// Deletes every keyframe of the stream, from the last to the first.
    virtual void DeleteAllKeyframes(int index) = 0;
    /// Puts the empty paint value on the stream at the current time.
    virtual void SetEmptyFrameKeyframe(int index) = 0;

    /// Disables "Stroke Merge Time" (true) or enables it.
    virtual void DisableCureTimeParam(bool disable) = 0;
    /// Turns the onion skin off when asked and it is on.
    virtual void DisableOnionskinParam(bool switchOff) = 0;
    /// Re-reads the universal brushes; makes the host discard the instance's cached frames.
    virtual void UpdateUniversalBrushes() = 0;
    virtual void FrameCacheMesserUpper() = 0;

    /// The glue operations (whole-frame glue, glimmet layer, delete glimmet).
    virtual void GlueWholeFrame(bool liveLayer) = 0;
    virtual void DeleteGlimmet() = 0;
    /// Whether a layer is chosen in a layer parameter ("Glimmet Pass" 106 and the like).
    virtual bool HasLayer(int index) = 0;
    /// Writes the host's return message.
    virtual void ShowMessage(const char* text) = 0;

    /// Seconds since the brush's last mouse-up, whether a stroke is waiting to be merged or ended, and
    /// the merge time, for the fast-draw progress bar.
    virtual double SecondsSinceLastMouseUp() = 0;
    virtual bool StrokeOpen() = 0;
    virtual double MergeTime() = 0;

    /// Icon `index` of the 22 tool icons; null when not loaded.
    virtual OXLD_GraphicPortBitmap* Icon(int index) = 0;

    // The one-line widgets of the effect controls. The neutral answers suit hosts without them.
    /// The instance's data-file folder, the universal brush folder and the update check's label.
    virtual std::string CacheFolderPath() { return {}; }
    virtual std::string BrushFolderPath() { return {}; }
    virtual std::string UpdateLabel() { return {}; }
    /// Asks the monitor for the folder dialog of the data-file folder or of the universal brush folder.
    virtual void AskForCacheFolder() {}
    virtual void AskForBrushFolder() {}
    /// Opens the product's download page in the web browser.
    virtual void OpenDownloadPage() {}

    // The brush gallery.
    /// False without a session block (the gallery then draws an empty frame).
    virtual bool GalleryState(GalleryStateView& /*state*/) { return false; }
    /// Whether the universal-brush folder dialog closed since the last call (the flag is cleared).
    virtual bool TakeBrushFolderChanged() { return false; }
    /// The texture brushes of the instance's records whose brush is in the brush store.
    virtual std::vector<GalleryBrushView> GalleryBrushes() { return {}; }
    /// A selection the composition window's toolbox asked for (the request is cleared).
    virtual bool TakePendingBrushSelection(std::uint64_t& /*uid*/) { return false; }
    /// The brush values now; false outside an event (the previews then keep what they show).
    virtual bool CurrentBrushValues(BrushPreviewValues& /*values*/) { return false; }
    /// Makes the brush the active one (0: the colour brush).
    virtual void SetActiveBrushData(std::uint64_t /*uid*/) {}
    /// Forgets the brush's record (its brush stays in the store) and selects the colour brush.
    virtual void RemoveGalleryBrush(std::uint64_t /*uid*/) {}
    /// The brush's tip at its own size; false when the store does not hold it.
    virtual bool BrushTip(std::uint64_t /*uid*/, TextureInfo& /*tip*/) { return false; }
    /// A port bitmap of the picture scaled to width x height, drawable in the draw being handled; null
    /// outside a draw or without memory.
    virtual std::unique_ptr<OXLD_GraphicPortBitmap> PortImage(const TextureInfo& /*picture*/, int /*width*/,
                                                              int /*height*/) {
        return nullptr;
    }
    /// Copies `from` into `to`, scaled to its size, with the host's copy utility; false without the host's
    /// utilities or when either texture is not a host world.
    virtual bool CopyTextureScaled(const TextureInfo& /*from*/, TextureInfo& /*to*/) { return false; }
    /// Draws `from` into `to` through the source-to-target matrix with the host's world transform (high
    /// quality, straight alpha, copy); false without the host's suite or when either texture is not a host
    /// world.
    virtual bool TransformTexture(const TextureInfo& /*from*/, TextureInfo& /*to*/,
                                  const PF_FloatMatrix& /*sourceToTarget*/) {
        return false;
    }
    /// Makes a kept bitmap drawable in the draw being handled (its drawing object lives for that draw).
    virtual void PrepareImageForDraw(OXLD_GraphicPortBitmap& /*image*/) {}
};
