// The per-event record of an effect port: the host call being dispatched and the parameter values the
// tree's elements read during it.
#pragma once

#include <cstdint>

#include "ae/AE_GeneralPlug.h"
#include "shell/TavrinToolIcons.h"
#include "ui/UITypes.h"

class AEGP_SuiteHandler;
struct KeyInfo;
class OXLD_ImageFile;
struct SequenceDataVars;

/// Filled by `PrepPortData` before each event and cleared after it; reached by the elements through
/// their global data. Host UI thread only.
struct TavrinPortData {
    // The host call.
    PF_InData* in_data = nullptr;
    PF_OutData* out_data = nullptr;
    PF_EventExtra* extra = nullptr;
    SequenceDataVars* sessionBlock = nullptr;
    AEGP_SuiteHandler* suites = nullptr;
    AEGP_EffectRefH effect = nullptr;  ///< null outside an event
    AEGP_LayerH layer = nullptr;
    /// The record's own per-call context, with its own undo group; null outside an event.
    KeyInfo* keyInfo = nullptr;
    /// The tool icons of the global data.
    const TavrinIconArray<OXLD_ImageFile>* icons = nullptr;

    OX_RGBA drawModePrimary{};
    OX_RGBA drawModeSecondary{};
    std::int32_t paintMode = 0;  ///< "Paint Mode": 1 Fast Preview, 2 Full Render
    std::int32_t drawMode = 0;   ///< "Draw Mode"
    OX_RGBA brushColor{};
    // The brush snapshot.
    float size = 0;
    float hardness = 0;
    float roundness = 0;
    float angle = 0;
    float opacity = 0;  ///< percent
    float flow = 0;
    float alpha = 0;
    float mergeTime = 0;  ///< seconds; 0 in Full Render
    std::uint8_t showBrushInCursor = 0;
    // The brush element's modes.
    std::uint8_t strokeMode = 0;
    std::uint8_t resizeMode = 0;
    std::uint8_t featherMode = 0;
    std::uint8_t newBrushMode = 0;
    std::uint8_t cloneSourceMode = 0;
    std::uint8_t cloneOffsetPending = 0;
    std::uint8_t colorPickerRequest = 0;
    std::uint8_t pathSmoothing = 1;
    float pathAveraging = 0.5f;
};

/// Reads and writes the calling effect's parameters by position at the current time.
class TavrinParamAccess {
  public:
    virtual ~TavrinParamAccess() = default;
    virtual double Get(std::int32_t position) = 0;
    /// Colours as straight floats 0..1.
    virtual OX_RGBA GetColor(std::int32_t position) = 0;
    virtual void Set(std::int32_t position, double value) = 0;
};

/// Step 3 and 4 of preparing a port: the parameter values of the record, read in the host's order,
/// and the draw-mode colours ("Draw Mode" 1 Frame and 2 Glue choose them; other modes keep them).
void ReadPortParams(TavrinPortData& data, TavrinParamAccess& params);
