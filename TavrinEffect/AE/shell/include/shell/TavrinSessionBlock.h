// One effect instance's session block: its working state in host memory, named by the
// sequence-data header and owned by the global data's session-memory handler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GalleryData.h"
#include "ae/AE_Effect.h"
#include "foundation/OX_SessionMem.h"
#include "shell/TavrinRenderData.h"

struct my_global_data;

/// The render-data pointer of a block whose render data were destroyed (2748).
inline TavrinRenderData* const kDeadRenderData = reinterpret_cast<TavrinRenderData*>(std::uintptr_t{0xABC});

struct SequenceDataVars {
    tavrin::GalleryData gallery;
    void* compPort = nullptr;  ///< the composition-window port, once the user interface makes one
    TavrinRenderData* renderData = nullptr;
    // A pending composition-buffer grab: request bytes and their parameters.
    uint8_t grabCloneSource = 0;
    uint8_t grabNewTextureBrush = 0;
    uint8_t grabCaptureFrame = 0;
    uint8_t grabEyedropper = 0;
    int16_t grabPointX = 0;
    int16_t grabPointY = 0;
    int32_t grabCloneValue = 0;
    int32_t grabTextureSize = 0;
    uint8_t updateBrushes = 0;
    uint64_t toolPaletteIndex = 0;
    uint8_t checkToolPalette = 0;
};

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

/// True when the path names an existing folder on the disk.
bool doesFolderExist(const char* path);
