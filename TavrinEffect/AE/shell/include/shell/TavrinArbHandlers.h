// The effect's two arbitrary-data handlers and the value layouts it writes over OXLDSerializedData.
//   keyframe value ("Paint Keyframes", "Fill Keyframes"), 64 bytes: contentUID = entity identifier,
//       int64 at 56 = the writer's entity argument (0)
//   state value ("Effect Data State", hidden cache parameter), 72 bytes: contentUID 0,
//       uint64 at 56 = render data's state identifier, uint64 at 64 = glimmet paint identifier
// Both are stored with shareOnLoad 0, so they come back as plain inline copies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/OXLD_AE_Arb_Handler.h"
#include "paint/TavrinValueLayout.h"


/// Handler of the state parameters. Its default is the 72-byte state value.
class TavrinStateArbHandler : public OXLD_AE_Arb_Handler {
  public:
    PF_Err Arb_CreateDefault(PF_ArbitraryH* arbPH, PF_InData* in_data, PF_OutData* out_data) override;
    /// Always the value's whole size: a saved state value is never empty, whatever `skipFlatten` says.
    PF_Err Arb_FlatSize(PF_InData* in_data, PF_ArbParamsExtra* extra) override;

    /// Set by the event dispatch after events that ask for it, cleared by every smart pre-render and
    /// smart render. It no longer shortens the flat value (an empty saved value lost the glimmet
    /// paint reference); it stays as the events' switch.
    bool skipFlatten = false;
};

/// Handler of the keyframe parameters: values are equal when they name the same entity with the same
/// argument.
class TavrinPaintKeyframeArbHandler : public OXLD_AE_Arb_Handler {
  public:
    /// A value too short to hold the word at 56 (the 56-byte default and interpolated values) reads it
    /// as 0, the argument every keyframe value of this system carries.
    PF_Err Arb_Compare(PF_InData* in_data, PF_ArbParamsExtra* extra) override;
};

/// Writes the state header (shareOnLoad 0) into the first 49 bytes of a locked value of at least 56.
void CreateDefaultStateData(uint8_t* value);
