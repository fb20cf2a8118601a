// The per-call context: what the render, stroke, fill and keyframe code of one host call or UI event
// receive in place of a long list of host pointers, and the exchange between an instance's render data and
// its "Effect Data State" parameter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FramePaintGrid.h"
#include "ae/AE_Effect.h"
#include "ae/AE_GeneralPlug.h"

struct SequenceDataVars;
class TavrinRenderData;

/// The stroke-grab record of one request: four growable arrays, empty at allocation; the brush engine
/// gives them their meaning.
struct StrokeGrabInfo {
    std::vector<uint8_t> arrays[4];
};

/// One request. Fields in their fixed order; `FillKeyInfoBasicData` clears everything after `in_data`.
struct KeyInfo {
    PF_ProgPtr effectRef = nullptr;    ///< the call's effect reference (set up)
    PF_InData* in_data = nullptr;      ///< the call's in-data (set up)
    void* hostExtra = nullptr;         ///< the smart-render extra or the event extra of the call
    uint32_t pixelFormat = 0;          ///< 'argb', 'ae16' or 'ae32'
    int32_t depthCode = 0;             ///< 1 (8 bits), 2 (16 bits), 3 (32-bit float)
    AEGP_EffectRefH effect = nullptr;  ///< the calling instance, for every stream and keyframe access
    PF_LayerDef* uvWorld = nullptr;
    PF_LayerDef* sourceWorld = nullptr;
    PF_LayerDef* outputWorld = nullptr;
    PF_LayerDef* backgroundWorld = nullptr;
    PF_LayerDef* furtherWorld = nullptr;  ///< set by the full-frame render made for a grab
    PF_LayerDef* idWorld = nullptr;       ///< null when absent
    PF_LayerDef* liveWorld = nullptr;     ///< null when absent
    int32_t gatherStride = 0;
    int32_t gatherReserved[3]{};
    void* gatherBuffer = nullptr;       ///< per-pixel records of a full-frame render for a grab
    SequenceDataVars* block = nullptr;  ///< the instance's session block (set up)
    char* grabTuningPath = nullptr;
    int32_t timeValue = 0;   ///< the call's current time (set up)
    uint32_t timeScale = 1;  ///< (set up)
    int32_t timeStep = 0;    ///< (set up)
    int32_t strokeReserved = 0;
    int32_t drawOperation = 0;
    int32_t drawMode = 0;
    // Request flags.
    uint8_t fetchBlocked = 0;
    uint8_t glimmet = 0;
    uint8_t paint = 0;
    uint8_t framePaint = 0;
    uint8_t fill = 0;
    uint8_t fillUnmatted = 0;
    uint8_t compositeOverInput = 0;
    uint8_t preview = 0;
    uint8_t skipPainting = 0;
    uint8_t previewAllowed = 0;
    uint8_t strokeInProgressHere = 0;
    uint8_t strokeFlags[3]{};
    int32_t strokeValues[2]{};
    float previewOpacity = 0;
    uint64_t fillValues[2]{};
    // Anti-aliasing.
    uint8_t antiAliasing = 0;  ///< the sub-sampling switch
    int32_t antiAliasingLimits[2][2]{};
    float textureAntiAliasingBoost = 0;  ///< -1 to 1
    int32_t edgeAntiAliasing = 0;        ///< 1 off, 2 single pixel, 3 double pixel
    int32_t edgeWeighting = 0;
    uint8_t renderIncomplete = 0;
    uint8_t outputChanged = 0;
    uint8_t adjustmentLayer = 0;
    uint8_t undoGroupOpen = 0;       ///< set by StartUndoGroup, cleared by EndUndoGroup and set-up
    uint8_t anonymousUndo = 0;       ///< StartUndoGroup opens its group with an empty name
    PF_OutData* out_data = nullptr;  ///< (set up)
    std::unique_ptr<StrokeGrabInfo> strokeGrabInfo;  ///< allocated by set-up, freed by disposal
    tavrin::FramePaintGridInfo grid;
    void* strokeHandler = nullptr;  ///< the stroke engine's handler
    uint8_t drawn = 0;              ///< set by the render when it drew
    // The brush of a port's context, filled when the port is prepared for an event.
    float brushColor[4]{};  ///< red, green, blue, alpha, 0..1 ("Color")
    float flow = 0;
    float alpha = 0;
    float opacity = 0;  ///< "Opacity" in percent in a port's context, until a conversion overwrites it
    uint8_t madeByUIEvent = 0;  ///< set when a user-interface event made the context
};

/// The 72-byte "Effect Data State" value: the arbitrary-data header, the render data's state identifier
/// at byte 56 and the glimmet paint identifier at byte 64.
struct TavrinStateValue {
    uint64_t stateUID = 0;
    uint64_t glimmetPaintUID = 0;
};

/// Sets the request up for one call: clears every field after `in_data`, then sets the effect reference,
/// in-data, out-data, the session block (from the sequence-data header; null when there is none), the
/// time, time scale and time step, and a new empty stroke-grab record. The effect handle stays null: the
/// caller attaches the current effect. Throws std::bad_alloc.
void FillKeyInfoBasicData(PF_InData* in_data, PF_OutData* out_data, KeyInfo& key);
/// Frees the stroke-grab record. Every user pairs it with FillKeyInfoBasicData, after EndUndoGroup.
void DisposeKeyInfoBasicData(PF_InData* in_data, KeyInfo& key);

/// The session block named by the header of in_data's sequence data; null without a sound header.
SequenceDataVars* SessionBlockOf(const PF_InData* in_data);

/// The render data of the request's session block, or null when there is none (or it was destroyed).
TavrinRenderData* RenderDataOf(const KeyInfo& key);

/// The state value read from parameter 114 at layer time 0. `ok` (when given) is false when the value
/// could not be read (no effect, a failing host call, a value shorter than 72 bytes): such a result is
/// not the default state and must not be taken over.
TavrinStateValue GetStateIndexes(KeyInfo& key, bool* ok = nullptr);

/// Brings the render data up to date with "Effect Data State": a new state identifier is taken; a new
/// glimmet paint identifier rebuilds the glimmet structures aside (its samples copied into 800,000-byte
/// magazines, the supermesh and the lookup built from them) and swaps them in under the state mutex held
/// exclusively. An unreadable state value changes nothing. The caller must not hold the state mutex.
/// Throws OX_EXCEPTION 1 when memory runs out.
void DeserializeData(KeyInfo& key);

/// Publishes the render data's identifiers into "Effect Data State" when they moved on: opens the
/// request's undo group (left open for the caller to close) and writes a new 72-byte value. Nothing is
/// written when the parameter already holds the render data's state identifier; an unreadable value is
/// written over.
void SerializeData(KeyInfo& key);

/// Writes the 72-byte state value into `bytes` (at least 72): the arbitrary-data header of the effect's
/// values, 0 as content identifier, and the two identifiers at 56 and 64.
void WriteStateValue(uint8_t* bytes, const TavrinStateValue& state);
/// Reads the two identifiers of a state value of `size` bytes; false when it is shorter than 72 bytes.
bool ReadStateValue(const uint8_t* bytes, std::size_t size, TavrinStateValue& state);
