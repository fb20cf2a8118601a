// One effect instance's session block: its working state in host memory, named by the
// sequence-data header and owned by the global data's session-memory handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "GalleryData.h"
#include "ae/AE_Effect.h"
#include "brush/ToolPaletteChange.h"
#include "foundation/OX_SessionMem.h"
#include "shell/TavrinOwned.h"
#include "shell/TavrinRenderData.h"

struct my_global_data;
class TavrinCompPort;
class KeyframeSupervisor;

/// The render-data pointer of a block whose render data were destroyed (2748).
inline TavrinRenderData* const kDeadRenderData = reinterpret_cast<TavrinRenderData*>(std::uintptr_t{0xABC});

struct SequenceDataVars {
    tavrin::GalleryData gallery;
    /// The port of the composition or layer window that dispatched last; null while none is open.
    TavrinCompPort* compPort = nullptr;
    TavrinRenderData* renderData = nullptr;
    // A pending composition-buffer grab: request bytes and their parameters.
    uint8_t pendingCloneGrab = 0;
    uint8_t pendingTextureGrab = 0;
    uint8_t pendingPaintGrab = 0;
    uint8_t pendingColorGrab = 0;
    int16_t grabPointX = 0;
    int16_t grabPointY = 0;
    int32_t grabCloneValue = 0;
    int32_t grabTextureSize = 0;
    uint8_t updateBrushes = 0;
    /// Set by the monitor when the universal-brush folder dialog closed; the brush gallery clears it.
    bool brushFolderChanged = false;
    /// The tool palette's state index last seen and the forced re-read (set when the panel queries the
    /// effect, or by "Effect reset").
    ToolPaletteState toolPalette;
    /// 0 until the brush values of the selected brush have been written into the parameters once; a
    /// field of its own (the grab requests above are not flags of this).
    uint8_t brushParamsWritten = 0;
    /// The brush palette panel's reply this instance applied last: an unforced pull skips the same reply.
    /// Kept per instance, so that one instance's pull never hides the panel's state from another.
    std::string lastPanelReply;
    /// Watch "Paint Keyframes" and "Fill Keyframes" for changes made outside the effect.
    TavrinOwned<KeyframeSupervisor> paintKeysSupervisor;
    TavrinOwned<KeyframeSupervisor> fillKeysSupervisor;
    /// Guards the gallery (selection and brush records), `brushParamsWritten` and the render data's active
    /// brush: the smart pre-render activates the selected brush on a render thread while the UI thread
    /// adds, changes and removes brushes. Recursive, because UI steps that hold it call one another.
    mutable std::recursive_mutex galleryMutex;
};

/// The block's gallery lock, held for the scope.
[[nodiscard]] inline std::unique_lock<std::recursive_mutex> LockGallery(const SequenceDataVars& block) {
    return std::unique_lock<std::recursive_mutex>(block.galleryMutex);
}

/// The text written into the return message when the effect is applied to a shape or text layer.
inline constexpr const char* kShapeOrTextLayerWarning =
    "Warning: Daubrix does not work on shape or text layers!";

/// Builds a block in fresh memory: empty gallery, new render data on the global data's frame-paint and
/// fill stores and the host suites, the default cache folder when it exists. Throws OX_EXCEPTION 1 when
/// the render data cannot be made.
SequenceDataVars* CreateSeqData(void* memory, const my_global_data& global, SPBasicSuite* basicSuite);
/// Destroys the block's render data (the pointer becomes kDeadRenderData).
void DeleteSeqData(SequenceDataVars& block);
/// Destroys everything in the block; its memory is freed by the handler afterwards.
void DestroySeqData(SequenceDataVars& block);
/// Destroys the contents of every block of the handler, before the handler frees them.
void DestroyAllSessionBlocks(my_global_data& global);

/// The live session block that the call's sequence data names, or null (no sequence data, a flat or
/// foreign header, or a block the handler does not hold).
SequenceDataVars* FindSessionBlock(const PF_InData* in_data, my_global_data& global);

/// Makes the gallery's selected brush the render data's active brush: its brush-parameter record is made
/// (a default one carrying the identifier) when missing, and the brush-changed byte is set. Returns the
/// record, valid while the caller holds the gallery lock (the function takes it itself for its own steps).
tavrin::BrushParams& ActivateSelectedBrush(SequenceDataVars& block);

/// True when the path names an existing folder on the disk.
bool doesFolderExist(const char* path);
